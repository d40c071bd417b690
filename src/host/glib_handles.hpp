#pragma once

#include <memory>

#include <glib-object.h>
#include <glib.h>

// Owning wrappers for GLib handles, so that every reference taken is released on every path out.
namespace zv::host {

template <auto Release>
struct GReleaser {
    template <class T>
    void operator()(T* handle) const noexcept {
        Release(handle);
    }
};

struct GObjectReleaser {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

// A GObject reference that this object owns.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectReleaser>;

// Takes over a reference the caller already owns (a "transfer full" result).
template <class T>
GObjectPtr<T> adopt_object(T* object) noexcept {
    return GObjectPtr<T>(object);
}

// Takes a new reference on an object someone else owns.
template <class T>
GObjectPtr<T> share_object(T* object) noexcept {
    if (object != nullptr) {
        g_object_ref(object);
    }
    return GObjectPtr<T>(object);
}

using GCharPtr = std::unique_ptr<char, GReleaser<g_free>>;
using GErrorPtr = std::unique_ptr<GError, GReleaser<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GReleaser<g_bytes_unref>>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, GReleaser<g_main_loop_unref>>;
using GMainContextPtr = std::unique_ptr<GMainContext, GReleaser<g_main_context_unref>>;
using GSourcePtr = std::unique_ptr<GSource, GReleaser<g_source_unref>>;

}  // namespace zv::host
