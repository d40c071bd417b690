/*
 * Carries out the memory-card commands on the catalogue. Each one takes the catalogue lock through
 * lock_catalogue, runs the db card statements on the held connection, and answers "Carte
 * introuvable" when the row is absent. The statuses form a ladder, ok < surveiller < remplacer <
 * retiree. record_card_error uses that ladder only to raise a card, while update_memory_card may
 * set any of the four. Deleting a card also writes a module journal entry under the same lock.
 */
#include "commands/cards.hpp"

#include "commands/projects.hpp"
#include "db/memory_cards.hpp"
#include "db/operations.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <array>
#include <utility>

namespace zv::commands {

namespace {

// The index is the rank. rank_of compares positions, so reordering this array changes which status
// counts as higher in record_card_error.
constexpr std::array<std::string_view, 4> kStatusesByRank = {"ok", "surveiller", "remplacer", "retiree"};
constexpr std::string_view kRetired = "retiree";

// A text outside the four counts as "ok", so that such a card is raised like a healthy one.
std::size_t rank_of(std::string_view status) {
    for (std::size_t rank = 0; rank < kStatusesByRank.size(); ++rank) {
        if (kStatusesByRank[rank] == status) return rank;
    }
    return 0;
}

// This is the gate for update_memory_card. Unlike rank_of, it rejects unknown text instead of
// treating it as "ok".
bool is_card_status(std::string_view status) {
    for (const std::string_view known : kStatusesByRank) {
        if (known == status) return true;
    }
    return false;
}

}  // namespace

std::string serialize_memory_card(const MemoryCard& card) { return json::write_record(card); }

std::string_view status_for_error_count(std::int64_t errors) {
    if (errors >= 6) return "remplacer";
    if (errors >= 3) return "surveiller";
    return "ok";
}

std::expected<std::vector<MemoryCard>, std::string> list_memory_cards(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return ZV_TRY(db::list_memory_cards(database(held)));
}

std::expected<MemoryCard, std::string> create_memory_card(const AppState& state, const MemoryCardDetails& details) {
    if (text::is_blank(details.label)) return std::unexpected(std::string(kCardLabelRequiredMessage));
    MemoryCard card{.id = runtime::new_uuid(),
                    .label = details.label,
                    .brand = details.brand,
                    .model = details.model,
                    .capacity_gb = details.capacity_gb,
                    .internal_number = details.internal_number,
                    .purchase_date = details.purchase_date,
                    .last_used_at = std::nullopt,
                    .backup_count = 0,
                    .error_count = 0,
                    .status = "ok",
                    .notes = details.notes};
    auto held = ZV_TRY(lock_catalogue(state));
    ZV_TRY(db::insert_memory_card(database(held), card));
    return card;
}

std::expected<void, std::string> update_memory_card(const AppState& state, std::string_view id,
                                                    const MemoryCardDetails& details, std::string_view status) {
    if (!is_card_status(status)) return std::unexpected(std::string(kCardStatusInvalidMessage));
    auto held = ZV_TRY(lock_catalogue(state));
    const std::int64_t changed = ZV_TRY(db::update_memory_card(database(held), id, details, status));
    // No read comes before the update, so a zero change count is the only sign here that the id is
    // unknown.
    if (changed == 0) return std::unexpected(std::string(kCardNotFoundMessage));
    return {};
}

std::expected<void, std::string> record_card_backup(const AppState& state, std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    ZV_TRY(db::count_card_backup(database(held), id, runtime::now_rfc3339()));
    return {};
}

std::expected<std::string, std::string> record_card_error(const AppState& state, std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    sqlite3& db = database(held);
    ZV_TRY(db::count_card_error(db, id, runtime::now_rfc3339()));
    // The tally is read after the increment, under the same lock, so errors already includes this
    // one. A missing row means the id was unknown even though the increment step did not fail.
    const auto tally = db::read_card_error_tally(db, id);
    if (!tally) return std::unexpected(std::string(kCardNotFoundMessage));
    if (tally->status == kRetired) return std::string(kRetired);

    const std::string_view target = status_for_error_count(tally->errors);
    // Worked example: errors 3 with status "ok" gives target "surveiller", rank 1 > 0, so the
    // status is stored. Errors 4 with "remplacer" set by hand gives target "surveiller", rank 1 <=
    // 2, so "remplacer" is kept.
    if (rank_of(target) <= rank_of(tally->status)) return tally->status;
    ZV_TRY(db::set_memory_card_status(db, id, target));
    return std::string(target);
}

std::expected<void, std::string> delete_memory_card(const AppState& state, std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    sqlite3& db = database(held);
    // The label is read first because the journal summary needs it after the row is gone. Its
    // absence is the not-found answer.
    const auto label = db::read_card_label(db, id);
    if (!label) return std::unexpected(std::string(kCardNotFoundMessage));
    ZV_TRY(db::delete_memory_card_row(db, id));
    // The entry carries no operation id or project. Its summary is a JSON object with a single
    // "label" member.
    return db::record_module_journal(db, {.module_name = "memory_card_health",
                                          .operation_type = "delete_card",
                                          .status = "done",
                                          .summary_json = json::write_value(json::Value{{"label", *label}})});
}

}  // namespace zv::commands
