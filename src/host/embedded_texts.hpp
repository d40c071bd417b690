#pragma once

#include <string_view>

// Texts of config/ and the desktop page bridge (frontend/src/host/desktopBridge.ts, built with the
// front end) embedded at build time by tools/embed_assets (generated source).
namespace zv::host::generated {

extern const std::string_view configuration_json;
extern const std::string_view permissions_json;
extern const std::string_view desktop_bridge_script;

}  // namespace zv::host::generated
