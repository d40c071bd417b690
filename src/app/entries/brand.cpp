/*
 * Declares the brand area: one managed command, analyze_brand, which reads a folder path and a
 * brand profile.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/brand.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kBrandCommands{
    managed<&commands::analyze_brand, long_arg::path<"folder">, long_arg::brand_profile<"profile">>("analyze_brand"),
};

}  // namespace

std::span<const CommandEntry> brand_commands() { return kBrandCommands; }

}  // namespace zv::app
