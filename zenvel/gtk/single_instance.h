#pragma once

// One running program per data folder: two processes writing the same website
// data would each store their whole session over the other's. The first start
// holds a lock in the data folder for its lifetime and listens on a socket
// beside it; a later start asks it to bring its window to the front and ends.
// No session bus is needed, and each user home (each data folder) has its own.

#include <glib.h>
#include <zenvel/result.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zenvel::gtk {

class SingleInstance {
 public:
  // Claims the data folder for this process. Gives none when another process
  // holds it and has been asked to come forward. While the holder does not
  // answer (it is starting, or ending for a restart) the claim is tried again
  // until `patience` is spent, then fails.
  static Result<std::unique_ptr<SingleInstance>> claim(std::string_view data_folder,
                                                       std::chrono::milliseconds patience);

  SingleInstance(int lock_fd, int listen_fd, std::string socket_path);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // From now on each later start calls `present` on the main loop and, when it
  // gives true (a window came forward), hears so and ends; otherwise (no window
  // left: this process is ending) it waits for the lock.
  void on_present(std::function<bool()> present);

 private:
  static gboolean on_incoming(gint fd, GIOCondition condition, gpointer self);

  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
  guint source_ = 0;
  std::function<bool()> present_;
};

}  // namespace zenvel::gtk
