/*
 * Registers two synchronous commands whose bodies take no arguments at all, not even the app
 * state.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/presets.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kPresetsCommands{
    call<&commands::list_web_presets>("list_web_presets", kSynchronous),
    call<&commands::list_delivery_presets>("list_delivery_presets", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> presets_commands() { return kPresetsCommands; }

}  // namespace zv::app
