#pragma once

// RAII holders for GLib, GObject and boxed values: every reference the GTK
// backend takes is released by exactly one of these.

#include <glib-object.h>

#include <cstddef>
#include <utility>

namespace zenvel::gtk {

// Owns one strong reference to a GObject (a floating reference is sunk on adoption).
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(std::nullptr_t) {}
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_)
      g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_)
      g_object_unref(ptr_);
  }

  // Takes over a reference the caller owns (a "transfer full" return value).
  static GObjectPtr adopt(T* object) {
    GObjectPtr holder;
    if (object && g_object_is_floating(object))
      g_object_ref_sink(object);
    holder.ptr_ = object;
    return holder;
  }
  // Adds a reference of its own to an object someone else owns ("transfer none").
  static GObjectPtr ref(T* object) {
    GObjectPtr holder;
    if (object)
      holder.ptr_ = static_cast<T*>(g_object_ref_sink(object));
    return holder;
  }

  [[nodiscard]] T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Hands the reference to a "transfer full" parameter.
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }
  void reset() { GObjectPtr().swap(*this); }
  void swap(GObjectPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

 private:
  T* ptr_ = nullptr;
};

// Owns one reference to a boxed or otherwise ref-counted GLib value; Unref releases it.
template <typename T, void (*Unref)(T*)>
class BoxedPtr {
 public:
  BoxedPtr() = default;
  explicit BoxedPtr(T* value) : ptr_(value) {}
  BoxedPtr(const BoxedPtr&) = delete;
  BoxedPtr& operator=(const BoxedPtr&) = delete;
  BoxedPtr(BoxedPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  BoxedPtr& operator=(BoxedPtr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  ~BoxedPtr() { reset(); }

  [[nodiscard]] T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }
  void reset() {
    if (auto* value = std::exchange(ptr_, nullptr))
      Unref(value);
  }

 private:
  T* ptr_ = nullptr;
};

namespace detail {
inline void free_chars(char* text) {
  g_free(text);
}
inline void unref_bytes(GBytes* bytes) {
  g_bytes_unref(bytes);
}
inline void unref_main_loop(GMainLoop* loop) {
  g_main_loop_unref(loop);
}
}  // namespace detail

// A g_malloc'ed text ("transfer full" char*).
using GCharPtr = BoxedPtr<char, detail::free_chars>;
using GBytesPtr = BoxedPtr<GBytes, detail::unref_bytes>;
using GMainLoopPtr = BoxedPtr<GMainLoop, detail::unref_main_loop>;

// A GError out-parameter: pass out() where GLib asks for GError**.
class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() { clear(); }

  [[nodiscard]] GError** out() {
    clear();
    return &error_;
  }
  [[nodiscard]] GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  [[nodiscard]] const char* message() const { return error_ ? error_->message : ""; }

 private:
  void clear() {
    if (error_)
      g_error_free(std::exchange(error_, nullptr));
  }
  GError* error_ = nullptr;
};

}  // namespace zenvel::gtk
