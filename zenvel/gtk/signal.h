#pragma once

// A signal handler connection that is disconnected when its holder goes, so no
// handler outlives the C++ object it points at.

#include <glib-object.h>

#include <utility>

#include "gobject_ptr.h"

namespace zenvel::gtk {

class SignalConnection {
 public:
  SignalConnection() = default;
  // Connects handler (any C function of the signal's signature) with data.
  template <typename Handler>
  SignalConnection(gpointer instance, const char* signal, Handler* handler, gpointer data)
      : instance_(GObjectPtr<GObject>::ref(static_cast<GObject*>(instance))),
        id_(g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data,
                                  nullptr, GConnectFlags{})) {}
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (id_ != 0 && instance_ && g_signal_handler_is_connected(instance_.get(), id_)) {
      g_signal_handler_disconnect(instance_.get(), id_);
    }
    id_ = 0;
    instance_.reset();
  }

 private:
  GObjectPtr<GObject> instance_;
  gulong id_ = 0;
};

}  // namespace zenvel::gtk
