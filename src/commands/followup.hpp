#pragma once

// Client follow-up sheets: the couple, the event date, a phone number, notes, and the state of the
// follow-up steps, which the page keeps as one JSON text that the core stores and gives back
// unchanged, never reading it.

#include "commands/app_state.hpp"
#include "db/followup_clients.hpp"
#include "records/studio_records.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kFollowupNotFoundMessage = "Fiche client introuvable";
inline constexpr std::string_view kFollowupNothingDeletedMessage = "Aucune fiche supprimée (déjà retirée ?)";

// The row mapping lives with the sheets' statements.
using db::read_followup_row;

std::string serialize_followup_client(const records::FollowupClient& client);

// The sheets, newest first by the text of their creation time.
std::expected<std::vector<records::FollowupClient>, std::string> list_followup_clients(const AppState& state);

// A new sheet with the steps "{}". The names must not be blank; every text is stored as typed.
std::expected<records::FollowupClient, std::string> create_followup_client(const AppState& state,
                                                                           std::string_view couple_name,
                                                                           std::string_view event_date,
                                                                           std::string_view phone,
                                                                           std::string_view notes);

// Replaces the steps text whole, as given. An unknown id changes nothing and is not an error.
std::expected<void, std::string> update_followup_steps(const AppState& state, std::string_view id,
                                                       std::string_view steps_json);

// Removes a sheet for good and leaves a finished `client_followup` / `delete_client` operation whose
// summary holds the names and the sheet's id.
std::expected<void, std::string> delete_followup_client(const AppState& state, std::string_view id);

}  // namespace zv::commands
