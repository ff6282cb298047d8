#pragma once

#include <zenvel/result.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zenvel::fs {

// The path the operating system would really reach: absolute, with every
// symbolic link and ".." resolved. For a file that does not exist yet the
// folder it would live in must exist; the name is then appended to it.
Result<std::filesystem::path> resolve_path(std::string_view path);

// The largest file a read takes; a larger one is refused before any of it is
// read into memory.
inline constexpr std::uint64_t max_read_bytes = 64ull << 20;

// Reads a whole regular file at an already resolved path. Opening never waits
// (a FIFO or a device would hold it for good) and anything that is not a
// regular file, or is larger than limit, is refused without reading it.
Result<std::string> read_whole_file(const std::filesystem::path& resolved,
                                    std::uint64_t limit = max_read_bytes);

// The moments of a write at which a test can stop or kill the writer. A write
// in place has no temporary: it reaches half_written, flushed and replaced.
enum class WriteStep {
  created,       // the temporary file exists, nothing is written yet
  half_written,  // half of the new contents are written
  flushed,       // all of them are on disk, the temporary has no name yet if unnamed
  named,         // the temporary has its name in the folder, about to replace the target
  replaced,      // the target is the new file
};

// How a write is made; the defaults are the program's own.
struct WriteOptions {
  // The largest contents a write takes: no more than a read takes, so that
  // every file written can be opened again. Larger contents are refused before
  // anything on disk is touched.
  std::uint64_t limit = max_read_bytes;
  // Where the system offers it, the temporary file has no name until its
  // contents are whole on disk, so a write killed before then leaves nothing.
  bool unnamed_temporary = true;
  // Called at each step with the temporary's name (empty while it has none);
  // returning false abandons the write there (once replaced, nothing is left to).
  std::function<bool(WriteStep step, const std::filesystem::path& temporary)> at_step;
};

// Replaces the file at an already resolved path with `contents` so that a crash
// at any moment leaves either the old file or the new one, never a mix: the
// data goes to a temporary file in the same folder (unnamed where the system
// allows), is flushed to disk, given its name and renamed over the target, and
// the folder entry is flushed too. Contents over options.limit are refused and
// the file is left as it is. The permissions, owner and group of the file
// replaced are kept; a read-only file (no write permission for anyone, or none
// for this user) is refused and left as it is. Temporaries of this file left by
// a writer that died (named ".<name>.XXXXXXXX.tmp", no longer locked by a live
// writer) are removed first.
//
// Where a new file cannot be what the old one is, the old file is written in
// place instead, as the system's own file libraries do: a file with several
// hard links, one whose owner or group this user cannot give a new file, or one
// in a folder that takes no new file. Its old bytes (at most options.limit of
// them) are then held until the new ones are on disk and put back when the
// write fails; only a crash in the middle of it leaves a mix.
Result<void> write_file_atomically(const std::filesystem::path& resolved, std::string_view contents,
                                   const WriteOptions& options = {});

}  // namespace zenvel::fs
