#pragma once

// One running program per data folder: two processes writing the same website
// data would each store their whole session over the other's. The first start
// holds a lock in the data folder for its lifetime and listens on a socket
// that only its user can reach; a later start asks it to bring its window to
// the front and ends. No session bus is needed, and each user home (each data
// folder) has its own.

#include <glib.h>
#include <zenvel/result.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "source_id.h"

namespace zenvel::gtk {

// Where the holder of data_folder listens: "instance.socket" in the data folder
// itself, or, when that path is too long for a socket address, in a folder of
// runtime_folder ($XDG_RUNTIME_DIR) named after a hash of the data folder, so
// every start on the same folder finds the same place. Nothing when neither fits
// (or there is no runtime folder).
[[nodiscard]] std::optional<std::string> instance_socket_path(std::string_view data_folder,
                                                              std::string_view runtime_folder);

class SingleInstance {
 public:
  // Claims the data folder for this process. Gives none when another process
  // holds it and has brought its window forward; the holder is asked at the
  // socket it says it listens at, wherever this start's runtime folder would
  // put one. A holder that has taken the
  // start's call but not yet answered (its main loop is busy) is waited for
  // as long as it holds the lock. A holder that cannot be reached (it is
  // starting, or ending for a restart) is tried again until `patience` is
  // spent, then the claim fails; so does it at once when the holder has said
  // it has no socket. A holder that cannot make its socket says so on stderr
  // and keeps the claim.
  static Result<std::unique_ptr<SingleInstance>> claim(std::string_view data_folder,
                                                       std::string_view runtime_folder,
                                                       std::chrono::milliseconds patience);

  // listening is empty when the holder has no socket.
  SingleInstance(FileDescriptor lock, FileDescriptor listening, std::string socket_path);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // From now on each later start calls `present` on the main loop and, when it
  // gives true (a window came forward), hears so and ends; otherwise (no window
  // left: this process is ending) it waits for the lock.
  void on_present(std::function<bool()> present);

 private:
  static gboolean on_incoming(gint fd, GIOCondition condition, gpointer self);

  FileDescriptor lock_;
  FileDescriptor listening_;
  std::string socket_path_;
  SourceId source_;
  std::function<bool()> present_;
};

}  // namespace zenvel::gtk
