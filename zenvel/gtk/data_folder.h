#pragma once

// Where a web view keeps its website data (local storage included) and its caches.

#include <zenvel/result.h>

#include <optional>
#include <string>
#include <string_view>

namespace zenvel::gtk {

struct DataFolders {
  std::string data;   // $XDG_DATA_HOME/<identifier>
  std::string cache;  // $XDG_CACHE_HOME/<identifier>
};

// The folders for identifier under the XDG base-directory rules: an unset, empty
// or relative XDG variable falls back to ~/.local/share or ~/.cache under home.
// Nothing when the identifier is unusable as one folder name (empty, ".", "..", or with "/").
[[nodiscard]] std::optional<DataFolders> data_folders_for(std::string_view identifier,
                                                          const char* xdg_data_home,
                                                          const char* xdg_cache_home,
                                                          std::string_view home);

// The same from this process's environment.
[[nodiscard]] std::optional<DataFolders> data_folders_for(std::string_view identifier);

// Creates both folders (and their parents) when missing, and makes both private
// to the user (0700) whatever the umask and whatever mode they already had.
// The error gives the system's text.
Result<void> create_data_folders(const DataFolders& folders);

}  // namespace zenvel::gtk
