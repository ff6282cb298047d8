/*
 * Works out the data and cache folders for an identifier and creates them private to the user.
 * data_folders_for takes each base from its XDG variable when that variable holds an absolute
 * path, otherwise from home plus the usual fallback, and then appends the identifier.
 * create_data_folders makes both folders and forces them to mode 0700.
 */
#include "data_folder.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace zenvel::gtk {
namespace {

// Only a value starting with '/' counts. A null, empty or relative value falls back, so
// XDG_DATA_HOME=data with home /home/u gives /home/u/.local/share.
std::string base_folder(const char* xdg_value, std::string_view home, std::string_view fallback) {
  if (xdg_value && xdg_value[0] == '/')
    return xdg_value;
  std::string path(home);
  path.append("/").append(fallback);
  return path;
}

// Rejects names that would name the base itself or its parent, reach into another folder, or be
// cut short at a NUL when used as a C path.
bool usable_name(std::string_view identifier) {
  return !identifier.empty() && identifier != "." && identifier != ".." &&
         identifier.find('/') == std::string_view::npos &&
         identifier.find('\0') == std::string_view::npos;
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
Error folder_error(std::string_view action, const std::string& path) {
  std::string text = "cannot ";
  text.append(action).append(" ").append(path).append(": ").append(g_strerror(errno));
  return Error{std::move(text)};
}

}  // namespace

std::optional<DataFolders> data_folders_for(std::string_view identifier, const char* xdg_data_home,
                                            const char* xdg_cache_home, std::string_view home) {
  if (!usable_name(identifier))
    return std::nullopt;
  DataFolders folders{base_folder(xdg_data_home, home, ".local/share"),
                      base_folder(xdg_cache_home, home, ".cache")};
  folders.data.append("/").append(identifier);
  folders.cache.append("/").append(identifier);
  return folders;
}

std::optional<DataFolders> data_folders_for(std::string_view identifier) {
  return data_folders_for(identifier, std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CACHE_HOME"),
                          g_get_home_dir());
}

Result<void> create_data_folders(const DataFolders& folders) {
  // The data folder is handled first; a failure there returns at once and the cache folder is not
  // touched.
  for (const auto* path : {&folders.data, &folders.cache}) {
    if (g_mkdir_with_parents(path->c_str(), 0700) != 0) {
      return folder_error("create", *path);
    }
    // The mode asked of mkdir passes through the umask, and a folder that was
    // already there keeps whatever mode it had: the chmod makes either private.
    if (g_chmod(path->c_str(), 0700) != 0) {
      return folder_error("make private", *path);
    }
  }
  return {};
}

}  // namespace zenvel::gtk
