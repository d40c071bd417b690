/*
 * Registers four synchronous commands, each given the app state first and then text arguments read
 * by key.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/followup.hpp"

#include <array>

namespace zv::app {
namespace {

// Every argument here is read as plain text, so eventDate and phone arrive unparsed. Steps come in
// as one JSON text under stepsJson rather than as a parsed list.
constexpr std::array kFollowupCommands{
    call<&commands::list_followup_clients, arg::state>("list_followup_clients", kSynchronous),
    call<&commands::create_followup_client, arg::state, arg::text<"coupleName">, arg::text<"eventDate">,
         arg::text<"phone">, arg::text<"notes">>("create_followup_client", kSynchronous),
    call<&commands::update_followup_steps, arg::state, arg::text<"id">, arg::text<"stepsJson">>("update_followup_steps",
                                                                                                kSynchronous),
    call<&commands::delete_followup_client, arg::state, arg::text<"id">>("delete_followup_client", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> followup_commands() { return kFollowupCommands; }

}  // namespace zv::app
