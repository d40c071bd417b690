#pragma once

#include <string_view>

// Texts of config/ and the desktop page bridge (frontend/src/host/desktopBridge.ts, built with the
// front end) embedded at build time by tools/embed_assets (generated source).
namespace zv::host::generated {

extern const std::string_view kConfigurationJson;
extern const std::string_view kPermissionsJson;
extern const std::string_view kDesktopBridgeScript;

}  // namespace zv::host::generated
