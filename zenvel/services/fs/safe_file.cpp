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

#include "core/file_descriptor.h"

namespace zenvel::fs {
namespace {

namespace stdfs = std::filesystem;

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

// The kind of a system error, which the page acts on: the message's words follow the user's locale.
ErrorKind kind_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::not_found;
    case EACCES:
    case EPERM:
      return ErrorKind::permission_denied;
    case EROFS:
      return ErrorKind::read_only;
    case EISDIR:
      return ErrorKind::not_a_file;
    case EFBIG:
      return ErrorKind::too_large;
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::no_space;
    default:
      return ErrorKind::failed;
  }
}

Error os_error(std::string_view action, const stdfs::path& path, int error) {
  std::string text = "failed to ";
  text.append(action).append(" ").append(path.string()).append(": ").append(std::strerror(error));
  return Error{std::move(text), kind_of(error)};
}

Error not_a_regular_file(std::string_view action, const stdfs::path& path) {
  std::string text = "failed to ";
  text.append(action).append(" ").append(path.string()).append(": not a regular file");
  return Error{std::move(text), ErrorKind::not_a_file};
}

std::string size_text(std::uint64_t bytes) {
  if (bytes % (1u << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

Error too_large(const stdfs::path& path, std::uint64_t limit) {
  return Error{"failed to read " + path.string() + ": the file is larger than " + size_text(limit),
               ErrorKind::too_large};
}

Error too_large_to_read_back(const stdfs::path& path, std::uint64_t limit) {
  return Error{"failed to write " + path.string() + ": the text is larger than " +
                   size_text(limit) + " (as UTF-8), the most a file can hold and still be opened",
               ErrorKind::too_large};
}

Error too_large_to_keep(const stdfs::path& path, std::uint64_t limit) {
  return Error{"failed to write " + path.string() + ": the file is larger than " +
                   size_text(limit) + ", too large to keep while it is written in place",
               ErrorKind::too_large};
}

Error read_only(const stdfs::path& path) {
  return Error{"failed to write " + path.string() + ": the file is read-only",
               ErrorKind::read_only};
}

Error resolve_error(std::string_view path, const std::error_code& error) {
  return Error{
      "cannot resolve " + std::string(path) + ": " + error.message(),
      error.category() == std::generic_category() || error.category() == std::system_category()
          ? kind_of(error.value())
          : ErrorKind::failed};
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

bool write_all_at(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const auto written = ::pwrite(fd, data.data(), data.size(), offset);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

// The rest of an open file, held to limit: past it, the error too_large gives.
Result<std::string> read_to_end(int fd, const stdfs::path& resolved, std::uint64_t expected,
                                std::uint64_t limit,
                                Error (*too_large)(const stdfs::path&, std::uint64_t)) {
  std::string contents;
  contents.reserve(static_cast<std::size_t>(std::min(expected, limit)));
  char buffer[64 * 1024];
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof buffer);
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

// A regular file opened without waiting reads as usual from then on.
void wait_as_usual(int fd) {
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) {
    (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
}

Error abandoned(const stdfs::path& path) {
  return Error{"write to " + path.string() + " was abandoned", ErrorKind::failed};
}

bool reached(const WriteOptions& options, WriteStep step, const stdfs::path& temporary) {
  return !options.at_step || options.at_step(step, temporary);
}

// Writes over the file's own bytes, for a file that a new one in its place
// would not be (one with other names, or another owner) or whose folder takes
// no new file. The old bytes are held until the new ones are on disk and put
// back when the write fails; room for the new ones is taken first, so a full
// disk stops the write before any old byte is touched.
Result<void> write_in_place(const stdfs::path& resolved, std::string_view contents,
                            const WriteOptions& options) {
  FileDescriptor fd(
      ::open(resolved.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    return os_error("write", resolved, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return os_error("write", resolved, errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return not_a_regular_file("write", resolved);
  }
  if (static_cast<std::uint64_t>(info.st_size) > options.limit) {
    return too_large_to_keep(resolved, options.limit);
  }
  wait_as_usual(fd.get());
  const auto old =
      ZENVEL_TRY(read_to_end(fd.get(), resolved, static_cast<std::uint64_t>(info.st_size),
                             options.limit, too_large_to_keep));
  if (contents.size() > old.size() &&
      ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(contents.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return os_error("write", resolved, errno);
  }

  auto put_back = [&](Error failure) {
    if (!write_all_at(fd.get(), old, 0) ||
        ::ftruncate(fd.get(), static_cast<off_t>(old.size())) != 0 || ::fsync(fd.get()) != 0) {
      failure.message.append("; its old contents could not be put back: ")
          .append(std::strerror(errno));
    }
    return failure;
  };
  const auto half = contents.size() / 2;
  if (!write_all_at(fd.get(), contents.substr(0, half), 0)) {
    return put_back(os_error("write", resolved, errno));
  }
  if (!reached(options, WriteStep::half_written, {})) {
    return put_back(abandoned(resolved));
  }
  if (!write_all_at(fd.get(), contents.substr(half), static_cast<off_t>(half)) ||
      ::ftruncate(fd.get(), static_cast<off_t>(contents.size())) != 0 || ::fsync(fd.get()) != 0) {
    return put_back(os_error("write", resolved, errno));
  }
  if (!reached(options, WriteStep::flushed, {})) {
    return put_back(abandoned(resolved));
  }
  (void)reached(options, WriteStep::replaced, resolved);
  return {};
}

// Whether the new file can be given the old one's owner and group, as the
// replaced file had them; only a privileged writer can give away a file.
bool takes_owner(int fd, const struct stat& old_info) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return false;
  }
  if (info.st_uid == old_info.st_uid && info.st_gid == old_info.st_gid) {
    return true;
  }
  return ::fchown(fd, old_info.st_uid, old_info.st_gid) == 0;
}

// Whether a failure to make a new file in the folder leaves writing the old one in place.
bool folder_takes_no_new_file(const Error& error) {
  return error.kind == ErrorKind::permission_denied || error.kind == ErrorKind::read_only;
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
    return Error{"path is empty", ErrorKind::failed};
  }
  std::error_code error;
  const auto absolute = stdfs::absolute(stdfs::path(path), error);
  if (error) {
    return resolve_error(path, error);
  }

  auto resolved = stdfs::canonical(absolute, error);
  if (!error) {
    return resolved;
  }

  // Not there (yet): its folder must exist, and the name must be a plain one.
  const auto name = absolute.filename();
  if (name.empty() || name == "." || name == "..") {
    return resolve_error(path, error);
  }
  auto folder = stdfs::canonical(absolute.parent_path(), error);
  if (error) {
    return resolve_error(path, error);
  }
  if (!stdfs::is_directory(folder, error)) {
    return Error{"cannot resolve " + std::string(path) + ": not a directory", ErrorKind::not_found};
  }
  // A dangling symbolic link names a place canonical() cannot follow; writing
  // there would land wherever it points, so it is refused.
  if (stdfs::is_symlink(stdfs::symlink_status(folder / name, error))) {
    return Error{"cannot resolve " + std::string(path) + ": dangling symbolic link",
                 ErrorKind::not_found};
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
  wait_as_usual(fd.get());
  return read_to_end(fd.get(), resolved, static_cast<std::uint64_t>(info.st_size), limit,
                     too_large);
}

Result<void> write_file_atomically(const stdfs::path& resolved, std::string_view contents,
                                   const WriteOptions& options) {
  const auto folder = resolved.parent_path();
  const auto name = resolved.filename().string();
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
  // A new file in its place would leave the other names holding the old text.
  if (replacing && old_info.st_nlink > 1) {
    return write_in_place(resolved, contents, options);
  }

  remove_stale_temporaries(folder, name);

  auto in_place_or = [&](Error error) -> Result<void> {
    if (replacing && folder_takes_no_new_file(error)) {
      return write_in_place(resolved, contents, options);
    }
    return error;
  };
  std::optional<FileDescriptor> fd;
  std::optional<TemporaryFile> temporary;
  if (options.unnamed_temporary) {
    const int raw = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (raw >= 0) {
      fd.emplace(raw);
    } else if (!tmpfile_unsupported(errno)) {
      return in_place_or(os_error("write", resolved, errno));
    }
  }
  if (!fd) {
    auto made = create_named_temporary(resolved);
    if (!made) {
      return in_place_or(made.error());
    }
    fd.emplace(made->first);
    temporary.emplace(std::move(made->second));
  }
  // Held until the rename, so no later write takes this file for a dead one's.
  lock_as_live(fd->get());
  const stdfs::path unnamed;
  auto temporary_name = [&]() -> const stdfs::path& {
    return temporary ? temporary->path() : unnamed;
  };
  if (!reached(options, WriteStep::created, temporary_name())) {
    return abandoned(resolved);
  }

  if (replacing && !takes_owner(fd->get(), old_info)) {
    temporary.reset();
    fd.reset();
    return write_in_place(resolved, contents, options);
  }
  // After the owner: giving a file away clears its set-id bits.
  if (replacing && ::fchmod(fd->get(), old_info.st_mode & 07777) != 0) {
    return os_error("write", resolved, errno);
  }
  const auto half = contents.size() / 2;
  if (!write_all(fd->get(), contents.substr(0, half))) {
    return os_error("write", resolved, errno);
  }
  if (!reached(options, WriteStep::half_written, temporary_name())) {
    return abandoned(resolved);
  }
  if (!write_all(fd->get(), contents.substr(half))) {
    return os_error("write", resolved, errno);
  }
  if (::fsync(fd->get()) != 0) {
    return os_error("write", resolved, errno);
  }
  if (!reached(options, WriteStep::flushed, temporary_name())) {
    return abandoned(resolved);
  }

  if (!temporary) {
    temporary.emplace(ZENVEL_TRY(link_unnamed(fd->get(), resolved)));
  }
  if (!reached(options, WriteStep::named, temporary->path())) {
    return abandoned(resolved);
  }
  if (::rename(temporary->path().c_str(), resolved.c_str()) != 0) {
    return os_error("write", resolved, errno);
  }
  temporary->commit();
  // The contents were flushed before the rename: what a late close could report is moot now.
  (void)fd->close();
  // Nothing is left to abandon once the target is replaced.
  (void)reached(options, WriteStep::replaced, resolved);

  // The rename itself is only durable once the folder entry is on disk.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) {
    ::fsync(directory.get());
  }
  return {};
}

}  // namespace zenvel::fs
