#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace zenvel::fs {

struct FileError {
  std::string message;
};

// The path the operating system would really reach: absolute, with every
// symbolic link and ".." resolved. For a file that does not exist yet the
// folder it would live in must exist; the name is then appended to it.
std::variant<std::filesystem::path, FileError> resolve_path(std::string_view path);

// The largest file a read takes; a larger one is refused before any of it is
// read into memory.
inline constexpr std::uint64_t max_read_bytes = 64ull << 20;

// Reads a whole regular file at an already resolved path. Opening never waits
// (a FIFO or a device would hold it for good) and anything that is not a
// regular file, or is larger than limit, is refused without reading it.
std::variant<std::string, FileError> read_whole_file(const std::filesystem::path& resolved,
                                                     std::uint64_t limit = max_read_bytes);

// Called after the new contents are on disk in the temporary file and before
// it replaces the target; returning false abandons the write.
using BeforeReplace = std::function<bool(const std::filesystem::path& temporary)>;

// Replaces the file at an already resolved path with `contents` so that a crash
// at any moment leaves either the old file or the new one, never a mix: the
// data goes to a temporary file in the same folder, is flushed to disk and then
// renamed over the target, and the folder entry is flushed too.
std::variant<std::monostate, FileError> write_file_atomically(
    const std::filesystem::path& resolved, std::string_view contents,
    const BeforeReplace& before_replace = {});

}  // namespace zenvel::fs
