#pragma once

// The store of the memory cards' health log: one row of `memory_cards` per camera card. The caller
// holds the catalogue lock; every function keeps no state between calls.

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

// What the error count of a card rests on: the errors recorded and the status it has now.
struct CardErrorTally {
    std::int64_t errors = 0;
    std::string status;
};

// Maps a row of "id, label, brand, model, capacity_gb, internal_number, purchase_date, last_used_at,
// backup_count, error_count, status, notes". id, label and status must be text; other NULLs read as
// empty text or 0, and a NULL last use stays none.
std::expected<records::MemoryCard, DbError> read_memory_card_row(const Row& row);

// The cards in label order (byte order).
std::expected<std::vector<records::MemoryCard>, DbError> list_memory_cards(sqlite3& db);

// Stores a new card with its typed details, status "ok" and both counters at 0, whatever the record
// holds there.
std::expected<void, DbError> insert_memory_card(sqlite3& db, const records::MemoryCard& card);

// Replaces the typed details and the status; the counters stay. Gives the number of rows changed.
std::expected<std::int64_t, DbError> update_memory_card(sqlite3& db, std::string_view id,
                                                        const records::MemoryCardDetails& details,
                                                        std::string_view status);

// Counts one backup, or one error, of the card and stamps its last use with `stamp`. An unknown id
// changes nothing.
std::expected<void, DbError> count_card_backup(sqlite3& db, std::string_view id, std::string_view stamp);
std::expected<void, DbError> count_card_error(sqlite3& db, std::string_view id, std::string_view stamp);

// "Query returned no rows" for an unknown id.
std::expected<CardErrorTally, DbError> read_card_error_tally(sqlite3& db, std::string_view id);
std::expected<std::string, DbError> read_card_label(sqlite3& db, std::string_view id);

std::expected<void, DbError> set_memory_card_status(sqlite3& db, std::string_view id, std::string_view status);

// Removes the card's row.
std::expected<void, DbError> delete_memory_card_row(sqlite3& db, std::string_view id);

}  // namespace zv::db
