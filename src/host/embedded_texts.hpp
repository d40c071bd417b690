#pragma once

#include <string_view>

// Texts of config/ embedded at build time by tools/embed_assets (generated source).
namespace zv::host::generated {

extern const std::string_view configuration_json;
extern const std::string_view permissions_json;

}  // namespace zv::host::generated
