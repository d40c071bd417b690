/*
 * Runs the SQL of the follow-up sheets: each function prepares or executes one statement through
 * the statement helpers, and reads map rows with read_followup_row. Reading goes through a
 * RowReader whose finish yields either the record or the row's failure. Insertion writes the steps
 * as a literal in the SQL, so a sheet's steps change only through update_followup_steps.
 */
#include "db/followup_clients.hpp"

#include "text/failure.hpp"

#include <utility>

namespace zv::db {

namespace {

constexpr std::string_view kListFollowups =
    "SELECT id, couple_name, event_date, phone, notes, steps_json, created_at FROM followup_clients ORDER BY "
    "created_at DESC";
// The steps are the literal '{}', so ?6 is created_at and the sixth value bound by
// insert_followup_client must be created_at.
constexpr std::string_view kInsertFollowup =
    "INSERT INTO followup_clients (id, couple_name, event_date, phone, notes, steps_json, created_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, '{}', ?6)";
// The steps are ?1 and the id is ?2, which is why update_followup_steps passes steps_json before
// id.
constexpr std::string_view kUpdateFollowupSteps = "UPDATE followup_clients SET steps_json = ?1 WHERE id = ?2";
constexpr std::string_view kFollowupCoupleName = "SELECT couple_name FROM followup_clients WHERE id = ?1";
constexpr std::string_view kDeleteFollowup = "DELETE FROM followup_clients WHERE id = ?1";

}  // namespace

std::expected<records::FollowupClient, DbError> read_followup_row(const Row& row) {
    RowReader read(row);
    records::FollowupClient client;
    client.id = read.text(0);
    client.couple_name = read.text(1);
    client.event_date = read.optional_text(2).value_or("");
    client.phone = read.optional_text(3).value_or("");
    client.notes = read.optional_text(4).value_or("");
    // A NULL steps column reads as "{}", the same text a new sheet gets, so callers see one form
    // for "no steps yet".
    client.steps_json = read.optional_text(5).value_or("{}");
    client.created_at = read.text(6);
    return read.finish(std::move(client));
}

std::expected<std::vector<records::FollowupClient>, DbError> list_followup_clients(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kListFollowups));
    return collect_rows(statement, read_followup_row);
}

std::expected<void, DbError> insert_followup_client(sqlite3& db, const records::FollowupClient& client) {
    ZV_TRY(execute_statement(db, kInsertFollowup, client.id, client.couple_name, client.event_date, client.phone,
                             client.notes, client.created_at));
    return {};
}

std::expected<void, DbError> update_followup_steps(sqlite3& db, std::string_view id, std::string_view steps_json) {
    ZV_TRY(execute_statement(db, kUpdateFollowupSteps, steps_json, id));
    return {};
}

std::expected<std::string, DbError> read_followup_couple_name(sqlite3& db, std::string_view id) {
    auto statement = ZV_TRY(prepare_bound(db, kFollowupCoupleName, id));
    // The statement yields one row per matching id; query_single_row gives the layer's no-row
    // error when the id names no sheet.
    return query_single_row(statement, first_column_text);
}

std::expected<std::int64_t, DbError> delete_followup_client_row(sqlite3& db, std::string_view id) {
    // The count comes straight from the statement: 0 when the id names no row, so a caller can
    // tell a no-op from a removal.
    return execute_statement(db, kDeleteFollowup, id);
}

}  // namespace zv::db
