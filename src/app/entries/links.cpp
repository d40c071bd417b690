/*
 * Registers one asynchronous command that reads only a url text. Unlike most entries, it is given
 * no app state.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/links.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kLinksCommands{
    call<&commands::open_message_link, arg::text<"url">>("open_message_link", kAsynchronous),
};

}  // namespace

std::span<const CommandEntry> links_commands() { return kLinksCommands; }

}  // namespace zv::app
