#include "address.h"

namespace zenvel::gtk {

bool is_local_address(std::string_view address) {
  return address.starts_with(kLocalOrigin);
}

std::string asset_key_for_path(std::string_view path) {
  // Cuts at the first '?' or '#': "/app.js?v=2" gives "/app.js", and "?x" on its own gives
  // "/index.html".
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/")
    return "/index.html";
  std::string key;
  if (path.front() != '/')
    key.push_back('/');
  key.append(path);
  return key;
}

std::string start_address(std::string_view url) {
  if (url.find("://") != std::string_view::npos)
    return std::string(url);
  while (url.starts_with('/')) url.remove_prefix(1);
  std::string address(kLocalOrigin);
  address.append(url);
  return address;
}

}  // namespace zenvel::gtk
