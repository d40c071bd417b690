#pragma once

#include <string_view>

namespace zv::host::desktop {

// Name of the script-message handler through which the page calls the host.
inline constexpr std::string_view kMessageHandlerName = "zorvell";

// The page bridge (frontend/src/host/desktopBridge.ts, built into one script with the front end),
// injected at document start into the window's top frame before any script of the page runs. It
// is internal: a non-enumerable, frozen `window.__zorvellBridge` that frontend/src/platform.ts
// wraps. It also replaces `alert` (a native message box that does not wait) and `confirm` (a
// native question whose promise gives the answer).
extern const std::string_view kBridgeScript;

}  // namespace zv::host::desktop
