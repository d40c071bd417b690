/*
 * Declares the memory-card area: six synchronous commands that read their fields from the payload
 * and call the card functions with the shared state.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/card_fields.hpp"
#include "commands/cards.hpp"

#include <array>

namespace zv::app {
namespace {

// Create and update read the same card fields, except that update also reads "id" first and
// "status" before "notes". The last three commands read only the shared state and an "id".
constexpr std::array kCardsCommands{
    call<&commands::list_memory_cards, arg::state>("list_memory_cards", kSynchronous),
    call<&commands::create_memory_card_from_fields, arg::state, arg::text<"label">, arg::text<"brand">,
         arg::text<"model">, arg::integer<"capacityGb">, arg::text<"internalNumber">, arg::text<"purchaseDate">,
         arg::text<"notes">>("create_memory_card", kSynchronous),
    call<&commands::update_memory_card_from_fields, arg::state, arg::text<"id">, arg::text<"label">, arg::text<"brand">,
         arg::text<"model">, arg::integer<"capacityGb">, arg::text<"internalNumber">, arg::text<"purchaseDate">,
         arg::text<"status">, arg::text<"notes">>("update_memory_card", kSynchronous),
    call<&commands::record_card_backup, arg::state, arg::text<"id">>("record_card_backup", kSynchronous),
    call<&commands::record_card_error, arg::state, arg::text<"id">>("record_card_error", kSynchronous),
    call<&commands::delete_memory_card, arg::state, arg::text<"id">>("delete_memory_card", kSynchronous),
};

}  // namespace

// The joined table copies these entries once, on first use, from the span returned here.
std::span<const CommandEntry> cards_commands() { return kCardsCommands; }

}  // namespace zv::app
