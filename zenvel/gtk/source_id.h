#pragma once

#include <glib.h>

#include <utility>

namespace zenvel::gtk {

// The one holder of a main-loop source id (a timeout, an idle, a signal or a
// descriptor watch): the source is removed when the holder goes or is reset.
// A callback that ends its own source by returning G_SOURCE_REMOVE calls
// forget() first, since GLib has removed it already.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.id_, 0));
    }
    return *this;
  }
  ~SourceId() { reset(); }

  explicit operator bool() const { return id_ != 0; }
  void reset(guint id = 0) {
    if (id_ != 0) {
      g_source_remove(id_);
    }
    id_ = id;
  }
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

}  // namespace zenvel::gtk
