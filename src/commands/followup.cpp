#include "commands/followup.hpp"

#include "commands/projects.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

namespace {

constexpr std::string_view kFollowupColumns = "id, couple_name, event_date, phone, notes, steps_json, created_at";

std::expected<std::string, db::DbError> query_couple_name(sqlite3& db, std::string_view id) {
    auto statement = db::prepare_bound(db, "SELECT couple_name FROM followup_clients WHERE id = ?1", id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    return db::query_single_row(*statement, db::first_column_text);
}

}  // namespace

std::expected<records::FollowupClient, db::DbError> read_followup_row(const db::Row& row) {
    db::RowReader read(row);
    records::FollowupClient client;
    client.id = read.text(0);
    client.couple_name = read.text(1);
    client.event_date = read.optional_text(2).value_or("");
    client.phone = read.optional_text(3).value_or("");
    client.notes = read.optional_text(4).value_or("");
    client.steps_json = read.optional_text(5).value_or("{}");
    client.created_at = read.text(6);
    return read.finish(std::move(client));
}

std::string serialize_followup_client(const records::FollowupClient& client) { return json::write_record(client); }

std::expected<std::vector<records::FollowupClient>, std::string> list_followup_clients(const AppState& state) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    auto statement = db::Statement::prepare(
        database(*held), "SELECT " + std::string(kFollowupColumns) + " FROM followup_clients ORDER BY created_at DESC");
    if (!statement) return text::fail(statement.error());
    auto clients = db::collect_rows(*statement, read_followup_row);
    if (!clients) return text::fail(clients.error());
    return std::move(*clients);
}

std::expected<records::FollowupClient, std::string> create_followup_client(const AppState& state,
                                                                           std::string_view couple_name,
                                                                           std::string_view event_date,
                                                                           std::string_view phone,
                                                                           std::string_view notes) {
    if (text::is_blank(couple_name)) return std::unexpected(std::string(kCoupleNameRequiredMessage));
    records::FollowupClient client{.id = runtime::new_uuid(),
                                   .couple_name = std::string(couple_name),
                                   .event_date = std::string(event_date),
                                   .phone = std::string(phone),
                                   .notes = std::string(notes),
                                   .steps_json = "{}",
                                   .created_at = runtime::now_rfc3339()};
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    const auto inserted = db::execute_statement(
        database(*held),
        "INSERT INTO followup_clients (id, couple_name, event_date, phone, notes, steps_json, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, '{}', ?6)",
        client.id, client.couple_name, client.event_date, client.phone, client.notes, client.created_at);
    if (!inserted) return text::fail(inserted.error());
    return client;
}

std::expected<void, std::string> update_followup_steps(const AppState& state, std::string_view id,
                                                       std::string_view steps_json) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    const auto changed = db::execute_statement(
        database(*held), "UPDATE followup_clients SET steps_json = ?1 WHERE id = ?2", steps_json, id);
    if (!changed) return text::fail(changed.error());
    return {};
}

std::expected<void, std::string> delete_followup_client(const AppState& state, std::string_view id) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    sqlite3& db = database(*held);
    const auto couple_name = query_couple_name(db, id);
    if (!couple_name) return std::unexpected(std::string(kFollowupNotFoundMessage));
    const auto deleted = db::execute_statement(db, "DELETE FROM followup_clients WHERE id = ?1", id);
    if (!deleted) return text::fail(deleted.error());
    if (*deleted == 0) return std::unexpected(std::string(kFollowupNothingDeletedMessage));

    // A value's keys come out sorted, which is the order wanted: coupleName, deletedClientId.
    const std::string summary =
        json::write_value(json::Value{{"coupleName", *couple_name}, {"deletedClientId", std::string(id)}});
    const std::string stamp = runtime::now_rfc3339();
    const auto recorded =
        db::execute_statement(db,
                              "INSERT INTO operations (id, project_id, module_name, operation_type, status,\n"
                              "started_at, finished_at, summary_json)\n"
                              "VALUES (?1, NULL, 'client_followup', 'delete_client', 'done', ?2, ?2, ?3)",
                              runtime::new_uuid(), stamp, summary);
    if (!recorded) return text::fail(recorded.error());
    return {};
}

}  // namespace zv::commands
