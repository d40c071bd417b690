#pragma once

#include <glib-object.h>

namespace zv::host::desktop {

// g_signal_connect for a plain function whose parameters match the signal's.
template <class Return, class... Args>
gulong connect_signal(gpointer instance, const char* signal, Return (*handler)(Args...), gpointer data) {
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr,
                                 static_cast<GConnectFlags>(0));
}

}  // namespace zv::host::desktop
