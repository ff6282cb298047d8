/*
 * Replaces the program's own file with a new build, for installs whose folder this user may write.
 * install_passive resolves the target to the real regular file and checks that its folder is
 * writable. It then writes the bytes into a hidden temporary file beside it, copies the old file's
 * permission bits, flushes it and renames it over the original. PendingFile ties the temporary
 * file to that sequence, so any early return removes it.
 */
#include "passive_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zenvel::updater {
namespace {

std::string system_text(int error) {
  return std::strerror(error);
}

// EROFS counts too, so a program on a read-only file system gets the same package-manager advice
// as one in a system-owned folder.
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

// Owns the new file until it has been renamed into place; removes it otherwise.
class PendingFile {
 public:
  PendingFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Closes the descriptor unless close() already did, and unlinks the temporary path unless
  // placed() marked it as renamed into the target.
  ~PendingFile() {
    if (fd_ >= 0)
      ::close(fd_);
    if (!placed_)
      ::unlink(path_.c_str());
  }
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  // The descriptor is cleared before closing, so the destructor never closes it a second time,
  // even when this close fails.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void placed() { placed_ = true; }

 private:
  int fd_;
  std::string path_;
  bool placed_ = false;
};

// Loops because write may take fewer bytes than asked or be interrupted by a signal; on any other
// failure errno is left for the caller's message.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<Error> install_passive(const std::filesystem::path& target,
                                     std::span<const std::uint8_t> program,
                                     std::string_view product_name) {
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

  // Appended piece by piece: GCC 12 at -O3 takes a chain of + here for an overlapping copy.
  std::string name = ".";
  name += file.filename().string();
  name += ".update-XXXXXX";
  std::string pattern = (folder / name).string();
  // mkostemp replaces the six X's in pattern in place, e.g. /opt/app/.app.update-a1B2c3, so
  // pattern then holds the real name. Creating the file in the program's own folder keeps the
  // later rename on one file system, where it is atomic.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    if (is_permission_error(errno))
      return not_writable(folder, product_name);
    return Error{"the update cannot be installed in " + folder.string() + ": " +
                 system_text(errno)};
  }
  PendingFile pending(fd, pattern);
  // Reads errno at once, before building the text can change it.
  const auto failed = [&](std::string_view step) {
    const int code = errno;
    return Error{"the update cannot be installed: " + std::string(step) + " " + pending.path() +
                 " failed: " + system_text(code)};
  };
  if (!write_all(pending.fd(), program))
    return failed("writing");
  // Gives the new file the old one's permission bits, including the set-id and sticky bits, so it
  // stays executable as before.
  if (::fchmod(pending.fd(), old_file.st_mode & 07777) != 0)
    return failed("setting the mode of");
  if (::fsync(pending.fd()) != 0)
    return failed("flushing");
  if (!pending.close())
    return failed("closing");
  // On failure the temporary file is still unplaced, so PendingFile removes it on return.
  if (::rename(pending.path().c_str(), file.c_str()) != 0) {
    if (is_permission_error(errno))
      return not_writable(folder, product_name);
    return failed("renaming");
  }
  pending.placed();
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace zenvel::updater
