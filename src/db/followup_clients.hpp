#pragma once

// The store of the client follow-up sheets: one row of `followup_clients` per couple followed. The
// steps are one JSON text that the store keeps and gives back unchanged. The caller holds the
// catalogue lock.

#include "db/error.hpp"
#include "db/statement.hpp"
#include "records/studio_records.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zv::db {

// Maps a row of "id, couple_name, event_date, phone, notes, steps_json, created_at": id, couple_name
// and created_at must be text; NULL reads as empty text, and as "{}" for the steps.
std::expected<records::FollowupClient, DbError> read_followup_row(const Row& row);

// The sheets, newest first by the text of their creation time.
std::expected<std::vector<records::FollowupClient>, DbError> list_followup_clients(sqlite3& db);

// Stores a new sheet with the steps "{}", whatever the record holds there.
std::expected<void, DbError> insert_followup_client(sqlite3& db, const records::FollowupClient& client);

// Replaces the steps text whole. An unknown id changes nothing.
std::expected<void, DbError> update_followup_steps(sqlite3& db, std::string_view id, std::string_view steps_json);

// "Query returned no rows" for an unknown id.
std::expected<std::string, DbError> read_followup_couple_name(sqlite3& db, std::string_view id);

// Removes the sheet's row; gives the number of rows removed.
std::expected<std::int64_t, DbError> delete_followup_client_row(sqlite3& db, std::string_view id);

}  // namespace zv::db
