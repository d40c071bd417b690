#pragma once

// The presets of the media tools, as the preset lists give them to the page.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::commands {

struct PresetOption {
    std::string key;
    std::string label;

    static constexpr std::string_view json_name = "PresetOption";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&PresetOption::key>("key"), json::field<&PresetOption::label>("label"));
};

// The web optimisation presets, in the order the pages list them.
std::vector<PresetOption> list_web_presets();
// The delivery check presets, in the order the pages list them.
std::vector<PresetOption> list_delivery_presets();

}  // namespace zv::commands
