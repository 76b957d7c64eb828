/*
 * Small owners that tie GLib resources to C++ scope: object references, errors, strings and signal
 * handlers. Each releases what it holds in its destructor and is empty after being moved from, so
 * cleanup happens once on every path. The pointers handed out by get() are borrowed and must not
 * be freed by the caller.
 */
#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

namespace zuvi::platform::gtk {

// Owns one reference to a GObject. `adopt` takes a reference the caller already owns (what a
// `_new` function returns); `retain` adds one of its own.
template <typename T>
class GObjectPtr {
public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // Taking the argument by value serves both copy and move. After the swap it carries the old
  // reference and drops it on return, which also makes self-assignment harmless.
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    // The member is cleared before the unref, so code run by the object's disposal already finds
    // this handle empty.
    if (auto* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Owns a GError; pass `out()` where GLib wants a GError**.
class GErrorPtr {
public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() { reset(); }
  void reset() {
    if (error_) g_error_free(std::exchange(error_, nullptr));
  }
  GError** out() {
    // GLib expects the GError* to be null on entry, so an earlier error is freed first and one
    // holder can serve several calls.
    reset();
    return &error_;
  }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message(const char* fallback = "unknown error") const {
    return error_ && error_->message ? error_->message : fallback;
  }

private:
  GError* error_ = nullptr;
};

// Owns a g_malloc'd string.
class GCharPtr {
public:
  GCharPtr() = default;
  explicit GCharPtr(gchar* text) : text_(text) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  GCharPtr(GCharPtr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  // g_free accepts null, so an empty or moved-from holder needs no check.
  ~GCharPtr() { g_free(text_); }
  const gchar* get() const { return text_; }
  std::string str() const { return text_ ? text_ : ""; }
  explicit operator bool() const { return text_ != nullptr; }

private:
  gchar* text_ = nullptr;
};

// A signal connection that disconnects itself; the instance must outlive it or be disposed
// first (a disposed instance has dropped its handlers already, which this tolerates).
class SignalConnection {
public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    // GLib sets instance_ to null when the object is disposed. It stores the address of this
    // member, so the instance must not be null here and a move has to register the new address.
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  // The member defaults make this object empty first, so the assignment finds nothing to
  // disconnect.
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = other.instance_;
      id_ = std::exchange(other.id_, 0);
      if (instance_) {
        // The old address must be unregistered before other is cleared or destroyed, or GLib would
        // later write null into memory that is no longer this field.
        g_object_remove_weak_pointer(G_OBJECT(instance_), &other.instance_);
        other.instance_ = nullptr;
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }
  void disconnect() {
    if (instance_) {
      // The handler may have been removed by other means, and disconnecting an unknown id makes
      // GLib print a warning.
      if (id_ && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    // Clearing both fields makes a second call, such as the one from the destructor, do nothing.
    instance_ = nullptr;
    id_ = 0;
  }

private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace zuvi::platform::gtk
