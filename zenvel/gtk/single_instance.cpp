#include "single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "gobject_ptr.h"

namespace zenvel::gtk {
namespace {

constexpr std::string_view presented = "presented\n";
constexpr std::string_view socket_name = "instance.socket";
// How long a start waits for the holder's answer before it looks at the lock again.
constexpr int answer_wait_ms = 1000;

Error system_error(std::string_view action, const std::string& path) {
  std::string text = "cannot ";
  text.append(action).append(" ").append(path).append(": ").append(std::strerror(errno));
  return Error{std::move(text)};
}

bool fits_socket_address(std::string_view path) {
  return path.size() < sizeof sockaddr_un{}.sun_path;
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// Makes folder (creating it when missing) a folder of this user that nobody
// else can enter, whatever the umask and whatever mode it had: a socket bound
// inside is then out of other users' reach from the moment it exists.
Result<void> make_private_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return system_error("create", folder);
  }
  // Opened without following a link, so the mode is set on the folder that is checked.
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    return system_error("open the folder", folder);
  }
  struct stat status {};
  const bool ours = ::fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode) &&
                    status.st_uid == ::geteuid() && ::fchmod(fd.get(), 0700) == 0;
  return ours ? Result<void>{} : system_error("make private the folder", folder);
}

Result<FileDescriptor> listen_at(const std::string& socket_path) {
  ZENVEL_TRY(make_private_folder(folder_of(socket_path)));
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    return system_error("listen at", socket_path);
  }
  // Linux gives the bound file the socket's own mode less the umask, so the
  // file is born 0600 or stricter; the chmod after the bind says 0600 exactly.
  ::fchmod(fd.get(), 0600);
  // Whatever is there was left by a holder that has ended: the lock is ours.
  ::unlink(socket_path.c_str());
  const auto address = socket_address(socket_path);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0) {
    return system_error("listen at", socket_path);
  }
  return fd;
}

// What the holder writes into its lock file: its process id, then the socket
// it listens at (an empty line when it has none).
void tell_holder(int lock_fd, const std::string& listening_at) {
  const std::string text = std::to_string(::getpid()) + "\n" + listening_at + "\n";
  [[maybe_unused]] const auto written = ::pwrite(lock_fd, text.data(), text.size(), 0);
}

struct Holder {
  pid_t pid = 0;
  // Where it listens; empty when it has no socket.
  std::string socket;
};

// The holder as its lock file tells it; none while it has not told yet, or
// when the text is a past holder's (that process has gone).
std::optional<Holder> told_holder(int lock_fd) {
  char buffer[PATH_MAX + 32];
  const auto got = ::pread(lock_fd, buffer, sizeof buffer, 0);
  if (got <= 0) {
    return std::nullopt;
  }
  const std::string_view text(buffer, static_cast<std::size_t>(got));
  const auto first_end = text.find('\n');
  const auto second_end = text.find('\n', first_end + 1);
  if (first_end == std::string_view::npos || second_end == std::string_view::npos) {
    return std::nullopt;
  }
  const long pid = std::strtol(std::string(text.substr(0, first_end)).c_str(), nullptr, 10);
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) {
    return std::nullopt;
  }
  return Holder{static_cast<pid_t>(pid),
                std::string(text.substr(first_end + 1, second_end - first_end - 1))};
}

std::string holder_name(const std::optional<Holder>& holder) {
  return holder ? "another process (" + std::to_string(holder->pid) + ")" : "another process";
}

enum class Answer { came_forward, turned_away, unreachable, lock_taken };

struct Asked {
  Answer answer;
  bool waited;  // the holder was busy for a while before this answer
};

// Asks the holder to come forward. A holder that has the call queued but does
// not answer yet is busy, not gone: it is waited for while it holds the lock;
// should the lock come free meanwhile, it is taken (lock_taken).
Asked ask_to_present(const std::string& socket_path, int lock_fd, const std::string& waiting_line) {
  const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    return {Answer::unreachable, false};
  }
  const auto address = socket_address(socket_path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {Answer::unreachable, false};
  }
  std::string answer;
  bool told_waiting = false;
  auto asked = Answer::turned_away;
  pollfd waiting{fd.get(), POLLIN, 0};
  char buffer[32];
  while (answer.size() < presented.size()) {
    const int ready = ::poll(&waiting, 1, answer_wait_ms);
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (ready > 0) {
      const auto got = ::read(fd.get(), buffer, sizeof buffer);
      if (got <= 0) {
        break;
      }
      answer.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      asked = Answer::lock_taken;
      break;
    }
    if (!told_waiting) {
      g_printerr("%s\n", waiting_line.c_str());
      told_waiting = true;
    }
  }
  return {answer == presented ? Answer::came_forward : asked, told_waiting};
}

// The claim once the lock is this process's: listens when it can, and says so when not.
std::unique_ptr<SingleInstance> hold(FileDescriptor lock, const std::string& folder,
                                     const std::optional<std::string>& socket_path) {
  // Whatever a past holder wrote goes before anything else is done.
  [[maybe_unused]] const auto cleared = ::ftruncate(lock.get(), 0);
  Result<FileDescriptor> listening =
      socket_path ? listen_at(*socket_path)
                  : Result<FileDescriptor>{Error{"no socket path fits the system's limit (" +
                                      std::to_string(sizeof sockaddr_un{}.sun_path - 1) +
                                      " bytes), in it or in $XDG_RUNTIME_DIR"}};
  if (!listening) {
    g_printerr("a later start cannot bring this window forward (data folder %s): %s\n",
               folder.c_str(), listening.error().message.c_str());
  }
  FileDescriptor listen_fd = listening ? std::move(listening.value()) : FileDescriptor();
  const std::string listening_at = listen_fd ? *socket_path : std::string();
  tell_holder(lock.get(), listening_at);
  return std::make_unique<SingleInstance>(std::move(lock), std::move(listen_fd), listening_at);
}

std::string canonical_folder(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) {
    return folder;
  }
  std::string canonical(resolved);
  std::free(resolved);
  return canonical;
}

}  // namespace

std::optional<std::string> instance_socket_path(std::string_view data_folder,
                                                std::string_view runtime_folder) {
  std::string beside(data_folder);
  beside.append("/").append(socket_name);
  if (fits_socket_address(beside)) {
    return beside;
  }
  if (runtime_folder.empty() || runtime_folder.front() != '/') {
    return std::nullopt;
  }
  const auto digest = GCharPtr(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data_folder.data()), data_folder.size()));
  std::string short_path(runtime_folder);
  short_path.append("/zenvel-").append(std::string_view(digest.get()).substr(0, 16));
  short_path.append("/").append(socket_name);
  if (!fits_socket_address(short_path)) {
    return std::nullopt;
  }
  return short_path;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view data_folder,
                                                              std::string_view runtime_folder,
                                                              std::chrono::milliseconds patience) {
  const std::string folder = canonical_folder(std::string(data_folder));
  const std::string lock_path = folder + "/instance.lock";
  const auto socket_path = instance_socket_path(folder, runtime_folder);
  FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) {
    return system_error("open", lock_path);
  }
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The lock goes with the process, however it ends: a crash leaves no stale claim.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      return hold(std::move(lock), folder, socket_path);
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return system_error("lock", lock_path);
    }
    const auto holder = told_holder(lock.get());
    if (holder && holder->socket.empty()) {
      return Error{holder_name(holder) + " uses the data folder " + folder +
                   " and has no socket to be asked to bring its window forward; use its window, "
                   "or end it"};
    }
    // The holder is asked where it says it listens: its runtime folder may not be this start's.
    const auto asking_at = holder ? std::optional<std::string>(holder->socket) : socket_path;
    if (asking_at) {
      const std::string waiting = holder_name(holder) + " uses the data folder " + folder +
                                  " and is busy; waiting for it to bring its window forward";
      const auto asked = ask_to_present(*asking_at, lock.get(), waiting);
      switch (asked.answer) {
        case Answer::came_forward:
          return std::unique_ptr<SingleInstance>{};
        case Answer::lock_taken:
          return hold(std::move(lock), folder, socket_path);
        case Answer::turned_away:
        case Answer::unreachable:
          break;
      }
      // A holder that was busy until now is ending, and is given the whole
      // patience from here to do so.
      if (asked.waited) {
        deadline = std::chrono::steady_clock::now() + patience;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Error{holder_name(holder) + " uses the data folder " + folder +
                   " and is starting or ending, so it cannot bring a window forward; end it, or "
                   "wait until it has ended"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

SingleInstance::SingleInstance(FileDescriptor lock, FileDescriptor listening,
                               std::string socket_path)
    : lock_(std::move(lock)), listening_(std::move(listening)), socket_path_(std::move(socket_path)) {}

// The watch goes first and the socket's name before the socket; the lock is let go last.
SingleInstance::~SingleInstance() {
  source_.reset();
  if (listening_) {
    ::unlink(socket_path_.c_str());
  }
}

void SingleInstance::on_present(std::function<bool()> present) {
  present_ = std::move(present);
  if (listening_ && !source_) {
    source_.reset(g_unix_fd_add(listening_.get(), G_IO_IN, &on_incoming, this));
  }
}

gboolean SingleInstance::on_incoming(gint fd, GIOCondition, gpointer self_data) {
  auto& self = *static_cast<SingleInstance*>(self_data);
  for (;;) {
    const FileDescriptor peer(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer) {
      break;
    }
    // A few bytes into an empty socket buffer: this send does not wait, and
    // should it fail the asking start finds the lock and waits its turn. A start
    // that has gone meanwhile must not end this process with SIGPIPE.
    if (self.present_ && self.present_()) {
      [[maybe_unused]] const auto sent =
          ::send(peer.get(), presented.data(), presented.size(), MSG_NOSIGNAL);
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace zenvel::gtk
