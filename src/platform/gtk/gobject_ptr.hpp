#pragma once

// Owning references to GObjects and GLib-refcounted boxed values, and signal
// connections that disconnect themselves.

#include <glib-object.h>

#include <utility>

namespace quorvel::platform::gtk {

// One strong reference to a GObject. Adopting a floating reference sinks it,
// so the pointer owns what it holds whichever way the object was made.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over the caller's reference (sinking it when it is floating).
    static GObjectPtr adopt(T* object) noexcept {
        GObjectPtr owned;
        owned.object_ = object;
        if (object != nullptr && g_object_is_floating(object)) g_object_ref_sink(object);
        return owned;
    }
    // Adds a reference of our own to an object somebody else owns.
    static GObjectPtr share(T* object) noexcept {
        GObjectPtr owned;
        owned.object_ = object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr;
        return owned;
    }

    GObjectPtr(const GObjectPtr& other) noexcept : GObjectPtr(share(other.object_)) {}
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_ != nullptr) g_object_unref(object_);
    }

    T* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// A signal handler that is disconnected when this goes, so no callback can
// reach an object of ours after it is destroyed. The instance must outlive
// the connection (the owner holds a reference to it).
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) noexcept : instance_(instance), id_(id) {}
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection other) noexcept {
        std::swap(instance_, other.instance_);
        std::swap(id_, other.id_);
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() noexcept {
        if (instance_ != nullptr && g_signal_handler_is_connected(instance_, id_)) {
            g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

private:
    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

// Connects `handler` (a plain function taking the signal's arguments and
// `data` last) and returns the connection that undoes it.
template <class Handler>
SignalConnection connect(gpointer instance, const char* signal, Handler* handler, gpointer data) {
    return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(handler), data));
}

}  // namespace quorvel::platform::gtk
