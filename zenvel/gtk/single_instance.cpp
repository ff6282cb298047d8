#include "single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace zenvel::gtk {
namespace {

constexpr std::string_view presented = "presented\n";
// How long a start waits for the holder's answer before it looks at the lock again.
constexpr int answer_wait_ms = 1000;

Error system_error(std::string_view action, const std::string& path) {
  std::string text = "cannot ";
  text.append(action).append(" ").append(path).append(": ").append(std::strerror(errno));
  return Error{std::move(text)};
}

bool socket_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Asks the holder to come forward; true once it says it did.
bool ask_to_present(const std::string& socket_path) {
  sockaddr_un address{};
  if (!socket_address(socket_path, address))
    return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    pollfd waiting{fd, POLLIN, 0};
    char buffer[32];
    while (answer.size() < presented.size() && ::poll(&waiting, 1, answer_wait_ms) > 0) {
      const auto got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0)
        break;
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return answer == presented;
}

Result<int> listen_at(const std::string& socket_path) {
  sockaddr_un address{};
  if (!socket_address(socket_path, address))
    return Error{"cannot listen at " + socket_path + ": the path is too long"};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return system_error("listen at", socket_path);
  // Whatever is there was left by a holder that has ended: the lock is ours.
  ::unlink(socket_path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    auto error = system_error("listen at", socket_path);
    ::close(fd);
    return error;
  }
  return fd;
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view data_folder,
                                                              std::chrono::milliseconds patience) {
  const std::string folder(data_folder);
  const std::string lock_path = folder + "/instance.lock";
  const std::string socket_path = folder + "/instance.socket";
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0)
    return system_error("open", lock_path);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The lock goes with the process, however it ends: a crash leaves no stale claim.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      auto listening = listen_at(socket_path);
      // Without the socket the claim still holds; a later start waits and then says so.
      const int listen_fd = listening ? listening.value() : -1;
      return std::make_unique<SingleInstance>(lock_fd, listen_fd, socket_path);
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      auto error = system_error("lock", lock_path);
      ::close(lock_fd);
      return error;
    }
    if (ask_to_present(socket_path)) {
      ::close(lock_fd);
      return std::unique_ptr<SingleInstance>{};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(lock_fd);
      return Error{"another process uses the data folder " + folder +
                   " and does not answer; end it, or wait until it has ended"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, std::string socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
  if (source_ != 0)
    g_source_remove(source_);
  if (listen_fd_ >= 0) {
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
  }
  ::close(lock_fd_);
}

void SingleInstance::on_present(std::function<bool()> present) {
  present_ = std::move(present);
  if (listen_fd_ >= 0 && source_ == 0)
    source_ = g_unix_fd_add(listen_fd_, G_IO_IN, &on_incoming, this);
}

gboolean SingleInstance::on_incoming(gint fd, GIOCondition, gpointer self_data) {
  auto& self = *static_cast<SingleInstance*>(self_data);
  for (;;) {
    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0)
      break;
    // A few bytes into an empty socket buffer: this write does not wait, and
    // should it fail the asking start finds the lock and waits its turn.
    if (self.present_ && self.present_()) {
      [[maybe_unused]] const auto written = ::write(peer, presented.data(), presented.size());
    }
    ::close(peer);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace zenvel::gtk
