#include "passive_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "services/fs/safe_file.h"

namespace zenvel::updater {
namespace {

std::string system_text(int error) {
  return std::strerror(error);
}

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

Error not_writable(const std::filesystem::path& folder, std::string_view product_name) {
  std::string text(product_name);
  text += " cannot update itself: its folder ";
  text += folder.string();
  text +=
      " is not writable by this user, as for a program installed by a system package. "
      "Please update ";
  text += product_name;
  text += " through your system's package manager.";
  return Error{std::move(text)};
}

}  // namespace

Result<void> install_passive(const std::filesystem::path& target,
                             std::span<const std::uint8_t> program, std::string_view product_name) {
  std::error_code error;
  // The file itself, not a link to it, is what gets replaced.
  const auto file = std::filesystem::canonical(target, error);
  struct stat old_file {};
  if (error || ::stat(file.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) {
    return Error{"the update cannot be installed: the program's file " + target.string() +
                 " cannot be found"};
  }
  const auto folder = file.parent_path();
  if (::access(folder.c_str(), W_OK) != 0) {
    if (is_permission_error(errno))
      return not_writable(folder, product_name);
    return Error{"the update cannot be installed in " + folder.string() + ": " +
                 system_text(errno)};
  }

  // The file service's atomic write: an interrupted install, even a killed one,
  // leaves the old program whole and no temporary file behind; the mode is kept.
  const std::string_view bytes(reinterpret_cast<const char*>(program.data()), program.size());
  const auto written = fs::write_file_atomically(file, bytes);
  if (!written)
    return Error{"the update cannot be installed: " + written.error().message};
  return {};
}

}  // namespace zenvel::updater
