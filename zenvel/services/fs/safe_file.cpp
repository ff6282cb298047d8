#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace zenvel::fs {
namespace {

namespace stdfs = std::filesystem;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now so that a failing close (a late write error) can be reported.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// Removes the temporary file unless the write went through.
class TemporaryFile {
 public:
  explicit TemporaryFile(stdfs::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!committed_) {
      ::unlink(path_.c_str());
    }
  }
  [[nodiscard]] const stdfs::path& path() const { return path_; }
  void commit() { committed_ = true; }

 private:
  stdfs::path path_;
  bool committed_ = false;
};

Error os_error(std::string_view action, const stdfs::path& path, int error) {
  std::string text = "failed to ";
  text.append(action).append(" ").append(path.string()).append(": ").append(std::strerror(error));
  return Error{std::move(text)};
}

Error not_a_regular_file(std::string_view action, const stdfs::path& path) {
  std::string text = "failed to ";
  text.append(action).append(" ").append(path.string()).append(": not a regular file");
  return Error{std::move(text)};
}

std::string size_text(std::uint64_t bytes) {
  if (bytes % (1u << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

Error too_large(const stdfs::path& path, std::uint64_t limit) {
  return Error{"failed to read " + path.string() + ": the file is larger than " + size_text(limit)};
}

Error too_large_to_read_back(const stdfs::path& path, std::uint64_t limit) {
  return Error{"failed to write " + path.string() + ": the text is larger than " +
               size_text(limit) + " (as UTF-8), the most a file can hold and still be opened"};
}

Error read_only(const stdfs::path& path) {
  return Error{"failed to write " + path.string() + ": the file is read-only"};
}

// A file with no write permission for anyone, or none for this user, is one its
// owner keeps from change; the rename over it would not ask, so this does (even as root).
bool is_read_only(const stdfs::path& path, const struct stat& info) {
  return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix(8, '0');
  for (auto& c : suffix) c = kAlphabet[pick(device)];
  return suffix;
}

std::string temporary_name_for(const std::string& name) {
  return "." + name + "." + random_suffix() + ".tmp";
}

// Whether a name is one temporary_name_for gives for this file.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  constexpr std::size_t random_length = 8;
  if (entry.size() != 1 + name.size() + 1 + random_length + suffix.size()) {
    return false;
  }
  if (entry[0] != '.' || entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
      !entry.ends_with(suffix)) {
    return false;
  }
  const auto random = entry.substr(2 + name.size(), random_length);
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A live writer holds a write lock on its temporary until its rename; the
// lock goes with the writer's process, so one nobody holds belongs to the dead.
void lock_as_live(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

bool nobody_writes(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Removes what writers of this file that were killed before their rename left.
void remove_stale_temporaries(const stdfs::path& folder, const std::string& name) {
  std::error_code error;
  for (stdfs::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    const auto& path = entries->path();
    if (!is_temporary_of(path.filename().string(), name)) {
      continue;
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    struct stat named {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !nobody_writes(fd.get())) {
      continue;
    }
    // Still the file that was checked, and not one a new writer put there since.
    if (::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      ::unlink(path.c_str());
    }
  }
}

// The errors with which a system without unnamed temporary files refuses one.
bool tmpfile_unsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The temporary for a write of resolved, in its folder: O_EXCL with a fresh
// random name, never reusing or following someone else's file.
Result<std::pair<int, stdfs::path>> create_named_temporary(const stdfs::path& resolved) {
  const auto name = resolved.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto path = resolved.parent_path() / temporary_name_for(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return std::pair{fd, std::move(path)};
    }
    if (errno != EEXIST) {
      return os_error("write", resolved, errno);
    }
  }
  return os_error("write", resolved, EEXIST);
}

// Gives an unnamed temporary for a write of resolved a fresh random name in its folder.
Result<stdfs::path> link_unnamed(int fd, const stdfs::path& resolved) {
  const auto name = resolved.filename().string();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto path = resolved.parent_path() / temporary_name_for(name);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return path;
    }
    if (errno != EEXIST) {
      return os_error("write", resolved, errno);
    }
  }
  return os_error("write", resolved, EEXIST);
}

}  // namespace

Result<stdfs::path> resolve_path(std::string_view path) {
  if (path.empty()) {
    return Error{"path is empty"};
  }
  std::error_code error;
  const auto absolute = stdfs::absolute(stdfs::path(path), error);
  if (error) {
    return Error{"cannot resolve " + std::string(path) + ": " + error.message()};
  }

  auto resolved = stdfs::canonical(absolute, error);
  if (!error) {
    return resolved;
  }

  // Not there (yet): its folder must exist, and the name must be a plain one.
  const auto name = absolute.filename();
  if (name.empty() || name == "." || name == "..") {
    return Error{"cannot resolve " + std::string(path) + ": " + error.message()};
  }
  auto folder = stdfs::canonical(absolute.parent_path(), error);
  if (error) {
    return Error{"cannot resolve " + std::string(path) + ": " + error.message()};
  }
  if (!stdfs::is_directory(folder, error)) {
    return Error{"cannot resolve " + std::string(path) + ": not a directory"};
  }
  // A dangling symbolic link names a place canonical() cannot follow; writing
  // there would land wherever it points, so it is refused.
  if (stdfs::is_symlink(stdfs::symlink_status(folder / name, error))) {
    return Error{"cannot resolve " + std::string(path) + ": dangling symbolic link"};
  }
  return folder / name;
}

Result<std::string> read_whole_file(const stdfs::path& resolved, std::uint64_t limit) {
  // No waiting for a FIFO's writer or a device, and no link put in the checked
  // path's place since it was resolved.
  FileDescriptor fd(
      ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    return os_error("open", resolved, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return os_error("read", resolved, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    return os_error("read", resolved, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    return not_a_regular_file("read", resolved);
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return too_large(resolved, limit);
  }
  // A regular file never waits anyway; reading goes on as usual.
  if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0) {
    (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }

  std::string contents;
  contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const auto got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return os_error("read", resolved, errno);
    }
    if (got == 0) {
      break;
    }
    // A file growing while it is read is held to the same limit.
    if (contents.size() + static_cast<std::size_t>(got) > limit) {
      return too_large(resolved, limit);
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return contents;
}

Result<void> write_file_atomically(const stdfs::path& resolved, std::string_view contents,
                                   const WriteOptions& options) {
  const auto folder = resolved.parent_path();
  const auto name = resolved.filename().string();
  auto reached = [&](WriteStep step, const stdfs::path& temporary) {
    return !options.at_step || options.at_step(step, temporary);
  };
  const Error abandoned{"write to " + resolved.string() + " was abandoned"};
  if (contents.size() > options.limit) {
    return too_large_to_read_back(resolved, options.limit);
  }

  struct stat old_info {};
  const bool replacing = ::stat(resolved.c_str(), &old_info) == 0;
  if (replacing && S_ISDIR(old_info.st_mode)) {
    return os_error("write", resolved, EISDIR);
  }
  // A FIFO or a device in the file's place is not the user's notebook to replace.
  if (replacing && !S_ISREG(old_info.st_mode)) {
    return not_a_regular_file("write", resolved);
  }
  if (replacing && is_read_only(resolved, old_info)) {
    return read_only(resolved);
  }

  remove_stale_temporaries(folder, name);

  std::optional<FileDescriptor> fd;
  std::optional<TemporaryFile> temporary;
  if (options.unnamed_temporary) {
    const int raw = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (raw >= 0) {
      fd.emplace(raw);
    } else if (!tmpfile_unsupported(errno)) {
      return os_error("write", resolved, errno);
    }
  }
  if (!fd) {
    auto [raw, path] = ZENVEL_TRY(create_named_temporary(resolved));
    fd.emplace(raw);
    temporary.emplace(std::move(path));
  }
  // Held until the rename, so no later write takes this file for a dead one's.
  lock_as_live(fd->get());
  const stdfs::path unnamed;
  auto temporary_name = [&]() -> const stdfs::path& {
    return temporary ? temporary->path() : unnamed;
  };
  if (!reached(WriteStep::created, temporary_name())) {
    return abandoned;
  }

  if (replacing && ::fchmod(fd->get(), old_info.st_mode & 07777) != 0) {
    return os_error("write", resolved, errno);
  }
  const auto half = contents.size() / 2;
  if (!write_all(fd->get(), contents.substr(0, half))) {
    return os_error("write", resolved, errno);
  }
  if (!reached(WriteStep::half_written, temporary_name())) {
    return abandoned;
  }
  if (!write_all(fd->get(), contents.substr(half))) {
    return os_error("write", resolved, errno);
  }
  if (::fsync(fd->get()) != 0) {
    return os_error("write", resolved, errno);
  }
  if (!reached(WriteStep::flushed, temporary_name())) {
    return abandoned;
  }

  if (!temporary) {
    temporary.emplace(ZENVEL_TRY(link_unnamed(fd->get(), resolved)));
  }
  if (!reached(WriteStep::named, temporary->path())) {
    return abandoned;
  }
  if (::rename(temporary->path().c_str(), resolved.c_str()) != 0) {
    return os_error("write", resolved, errno);
  }
  temporary->commit();
  // The contents were flushed before the rename: what a late close could report is moot now.
  (void)fd->close();
  // Nothing is left to abandon once the target is replaced.
  (void)reached(WriteStep::replaced, resolved);

  // The rename itself is only durable once the folder entry is on disk.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) {
    ::fsync(directory.get());
  }
  return {};
}

}  // namespace zenvel::fs
