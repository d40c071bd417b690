/*
 * Registers one long command, check_delivery, which reads three arguments by key: a folder path, a
 * preset text and the photo requirements under photoRequirements.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/delivery.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kDeliveryCommands{
    managed<&commands::check_delivery, long_arg::path<"folder">, long_arg::text<"preset">,
            long_arg::photo_requirements<"photoRequirements">>("check_delivery"),
};

}  // namespace

std::span<const CommandEntry> delivery_commands() { return kDeliveryCommands; }

}  // namespace zv::app
