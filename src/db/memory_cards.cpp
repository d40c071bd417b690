/*
 * Reads and writes rows of the memory_cards table through fixed SQL texts. Each function prepares
 * or executes one statement and passes back its result or the database error, keeping nothing
 * between calls. Reads map columns through read_memory_card_row or the private tally reader, both
 * of which hand their result to RowReader::finish. Writes bind the card's values in the order of
 * the numbered placeholders.
 */
#include "db/memory_cards.hpp"

#include "text/failure.hpp"

#include <utility>

namespace zv::db {

namespace {

// Only the label orders the list, so cards that share a label come back in whatever order SQLite
// picks.
constexpr std::string_view kListCards =
    "SELECT id, label, brand, model, capacity_gb, internal_number, purchase_date, last_used_at, backup_count, "
    "error_count, status, notes FROM memory_cards ORDER BY label";
// The counters and the status are SQL literals, so the record's backup_count, error_count, status
// and last_used_at are never bound; ?8 is the notes, which insert_memory_card passes eighth, after
// purchase_date.
constexpr std::string_view kInsertCard =
    "INSERT INTO memory_cards (id, label, brand, model, capacity_gb, internal_number,\n"
    "purchase_date, backup_count, error_count, status, notes)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, 0, 'ok', ?8)";
// The id is ?1 and is bound first. backup_count, error_count and last_used_at are not in the SET
// list, so they keep their stored values.
constexpr std::string_view kUpdateCard =
    "UPDATE memory_cards SET label=?2, brand=?3, model=?4, capacity_gb=?5,\n"
    "internal_number=?6, purchase_date=?7, status=?8, notes=?9 WHERE id=?1";
// The increment happens inside the one UPDATE, so the count is read and written in the same
// statement; an id with no row matches nothing.
constexpr std::string_view kCountBackup =
    "UPDATE memory_cards SET backup_count = backup_count + 1, last_used_at = ?2 WHERE id = ?1";
constexpr std::string_view kCountError =
    "UPDATE memory_cards SET error_count = error_count + 1, last_used_at = ?2 WHERE id = ?1";
constexpr std::string_view kErrorTally = "SELECT error_count, status FROM memory_cards WHERE id = ?1";
constexpr std::string_view kCardLabel = "SELECT label FROM memory_cards WHERE id = ?1";
constexpr std::string_view kSetCardStatus = "UPDATE memory_cards SET status = ?2 WHERE id = ?1";
constexpr std::string_view kDeleteCard = "DELETE FROM memory_cards WHERE id = ?1";

// Reads error_count with the plain integer reader, while read_memory_card_row reads the same
// column with the optional reader and a default of 0.
std::expected<CardErrorTally, DbError> read_card_error_tally_row(const Row& row) {
    RowReader read(row);
    CardErrorTally tally;
    tally.errors = read.integer(0);
    tally.status = read.text(1);
    return read.finish(std::move(tally));
}

}  // namespace

std::expected<records::MemoryCard, DbError> read_memory_card_row(const Row& row) {
    RowReader read(row);
    records::MemoryCard card;
    card.id = read.text(0);
    card.label = read.text(1);
    card.brand = read.optional_text(2).value_or("");
    card.model = read.optional_text(3).value_or("");
    card.capacity_gb = read.optional_integer(4).value_or(0);
    card.internal_number = read.optional_text(5).value_or("");
    card.purchase_date = read.optional_text(6).value_or("");
    // Kept optional rather than defaulted, so a card never counted by count_card_backup or
    // count_card_error has no stamp instead of empty text.
    card.last_used_at = read.optional_text(7);
    card.backup_count = read.optional_integer(8).value_or(0);
    card.error_count = read.optional_integer(9).value_or(0);
    card.status = read.text(10);
    card.notes = read.optional_text(11).value_or("");
    return read.finish(std::move(card));
}

std::expected<std::vector<records::MemoryCard>, DbError> list_memory_cards(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kListCards));
    return collect_rows(statement, read_memory_card_row);
}

std::expected<void, DbError> insert_memory_card(sqlite3& db, const records::MemoryCard& card) {
    ZV_TRY(execute_statement(db, kInsertCard, card.id, card.label, card.brand, card.model, card.capacity_gb,
                             card.internal_number, card.purchase_date, card.notes));
    return {};
}

// Passes execute_statement's changed-row count straight back, so 0 tells the caller that the id
// matched no card.
std::expected<std::int64_t, DbError> update_memory_card(sqlite3& db, std::string_view id,
                                                        const records::MemoryCardDetails& details,
                                                        std::string_view status) {
    return execute_statement(db, kUpdateCard, id, details.label, details.brand, details.model, details.capacity_gb,
                             details.internal_number, details.purchase_date, status, details.notes);
}

std::expected<void, DbError> count_card_backup(sqlite3& db, std::string_view id, std::string_view stamp) {
    ZV_TRY(execute_statement(db, kCountBackup, id, stamp));
    return {};
}

std::expected<void, DbError> count_card_error(sqlite3& db, std::string_view id, std::string_view stamp) {
    ZV_TRY(execute_statement(db, kCountError, id, stamp));
    return {};
}

// Both values come from one SELECT on one row, so the status and the count are read together.
std::expected<CardErrorTally, DbError> read_card_error_tally(sqlite3& db, std::string_view id) {
    auto statement = ZV_TRY(prepare_bound(db, kErrorTally, id));
    return query_single_row(statement, read_card_error_tally_row);
}

std::expected<std::string, DbError> read_card_label(sqlite3& db, std::string_view id) {
    auto statement = ZV_TRY(prepare_bound(db, kCardLabel, id));
    return query_single_row(statement, first_column_text);
}

// The status text is stored as given; nothing here limits its values.
std::expected<void, DbError> set_memory_card_status(sqlite3& db, std::string_view id, std::string_view status) {
    ZV_TRY(execute_statement(db, kSetCardStatus, id, status));
    return {};
}

// Returns success whether or not a row was removed, since the changed-row count is dropped.
std::expected<void, DbError> delete_memory_card_row(sqlite3& db, std::string_view id) {
    ZV_TRY(execute_statement(db, kDeleteCard, id));
    return {};
}

}  // namespace zv::db
