#pragma once

// The health log of the camera memory cards: what each card is, how often it was backed up, how
// many errors it showed, and a status that rises with the errors recorded ("ok", "surveiller",
// "remplacer"; "retiree" is set by hand and never changed by errors).

#include "commands/app_state.hpp"
#include "records/studio_records.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kCardLabelRequiredMessage = "Le libellé de la carte est obligatoire";
inline constexpr std::string_view kCardStatusInvalidMessage = "Statut invalide";
inline constexpr std::string_view kCardNotFoundMessage = "Carte introuvable";

// The records live with the catalogue's other records (records/studio_records.hpp).
using records::MemoryCard;
using records::MemoryCardDetails;

std::string serialize_memory_card(const MemoryCard& card);

// The status a card reaches with that many errors: under 3 "ok", 3 to 5 "surveiller", then
// "remplacer".
std::string_view status_for_error_count(std::int64_t errors);

// The cards in label order (byte order).
std::expected<std::vector<MemoryCard>, std::string> list_memory_cards(const AppState& state);

// A new card, status "ok", no use recorded. The label must not be blank; it is stored as typed.
std::expected<MemoryCard, std::string> create_memory_card(const AppState& state, const MemoryCardDetails& details);

// Replaces the typed details and the status (any of the four, up or down); the counters stay.
// "Statut invalide" for another status, checked before anything; "Carte introuvable" when no row
// changed.
std::expected<void, std::string> update_memory_card(const AppState& state, std::string_view id,
                                                    const MemoryCardDetails& details, std::string_view status);

// Counts a backup and stamps the last use. An unknown id changes nothing and is not an error.
std::expected<void, std::string> record_card_backup(const AppState& state, std::string_view id);

// Counts an error, stamps the last use, and raises the status when the count calls for a higher
// one; never lowers it and never touches "retiree". Gives the status after the call.
std::expected<std::string, std::string> record_card_error(const AppState& state, std::string_view id);

// Removes a card for good and leaves a finished `memory_card_health` / `delete_card` operation
// whose summary holds its label.
std::expected<void, std::string> delete_memory_card(const AppState& state, std::string_view id);

}  // namespace zv::commands
