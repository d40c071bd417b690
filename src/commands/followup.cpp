/*
 * The commands behind the client follow-up sheets. Each one takes the catalogue lock with
 * lock_catalogue, runs its statements on the locked database, and lets ZV_TRY return early with
 * the first failure text. Creation builds the whole record (a fresh id, the steps "{}" and the
 * creation time) before it takes the lock. Deletion reads the couple name first, because the
 * journal entry it writes after removing the row needs that name.
 */
#include "commands/followup.hpp"

#include "commands/projects.hpp"
#include "db/followup_clients.hpp"
#include "db/operations.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

std::string serialize_followup_client(const records::FollowupClient& client) { return json::write_record(client); }

std::expected<std::vector<records::FollowupClient>, std::string> list_followup_clients(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return ZV_TRY(db::list_followup_clients(database(held)));
}

std::expected<records::FollowupClient, std::string> create_followup_client(const AppState& state,
                                                                           std::string_view couple_name,
                                                                           std::string_view event_date,
                                                                           std::string_view phone,
                                                                           std::string_view notes) {
    // The blank check comes before the lock, so a refused name never waits on or touches the
    // catalogue.
    if (text::is_blank(couple_name)) return std::unexpected(std::string(kCoupleNameRequiredMessage));
    // The id and the timestamp are made here, so the client given back is exactly the row that was
    // inserted.
    records::FollowupClient client{.id = runtime::new_uuid(),
                                   .couple_name = std::string(couple_name),
                                   .event_date = std::string(event_date),
                                   .phone = std::string(phone),
                                   .notes = std::string(notes),
                                   .steps_json = "{}",
                                   .created_at = runtime::now_rfc3339()};
    // The lock is taken only after the record is complete; it is held across the insert.
    auto held = ZV_TRY(lock_catalogue(state));
    ZV_TRY(db::insert_followup_client(database(held), client));
    return client;
}

std::expected<void, std::string> update_followup_steps(const AppState& state, std::string_view id,
                                                       std::string_view steps_json) {
    auto held = ZV_TRY(lock_catalogue(state));
    ZV_TRY(db::update_followup_steps(database(held), id, steps_json));
    return {};
}

std::expected<void, std::string> delete_followup_client(const AppState& state, std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    sqlite3& db = database(held);
    // The name has to be read while the row still exists. An absent row ends here with the
    // not-found text, and nothing is deleted.
    const auto couple_name = db::read_followup_couple_name(db, id);
    if (!couple_name) return std::unexpected(std::string(kFollowupNotFoundMessage));
    const std::int64_t deleted = ZV_TRY(db::delete_followup_client_row(db, id));
    // A deleted count of zero is still refused, so the journal below never records a deletion that
    // removed nothing.
    if (deleted == 0) return std::unexpected(std::string(kFollowupNothingDeletedMessage));

    // A value's keys come out sorted, which is the order wanted: coupleName, deletedClientId.
    const std::string summary =
        json::write_value(json::Value{{"coupleName", *couple_name}, {"deletedClientId", std::string(id)}});
    // The journal entry is written on the same locked connection after the row is gone. If writing
    // it fails, that failure becomes the command's result, but the sheet stays deleted.
    return db::record_module_journal(db, {.module_name = "client_followup",
                                          .operation_type = "delete_client",
                                          .status = "done",
                                          .summary_json = summary});
}

}  // namespace zv::commands
