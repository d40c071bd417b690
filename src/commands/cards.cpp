#include "commands/cards.hpp"

#include "commands/projects.hpp"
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

constexpr std::array<std::string_view, 4> kStatusesByRank = {"ok", "surveiller", "remplacer", "retiree"};
constexpr std::string_view kRetired = "retiree";

constexpr std::string_view kCardColumns =
    "id, label, brand, model, capacity_gb, internal_number, purchase_date, last_used_at, backup_count, "
    "error_count, status, notes";

// A text outside the four counts as "ok", so that such a card is raised like a healthy one.
std::size_t rank_of(std::string_view status) {
    for (std::size_t rank = 0; rank < kStatusesByRank.size(); ++rank) {
        if (kStatusesByRank[rank] == status) return rank;
    }
    return 0;
}

bool is_card_status(std::string_view status) {
    for (const std::string_view known : kStatusesByRank) {
        if (known == status) return true;
    }
    return false;
}

struct ErrorTally {
    std::int64_t errors = 0;
    std::string status;
};

std::expected<ErrorTally, db::DbError> read_error_tally(const db::Row& row) {
    db::RowReader read(row);
    ErrorTally tally;
    tally.errors = read.integer(0);
    tally.status = read.text(1);
    return read.finish(std::move(tally));
}

std::expected<ErrorTally, db::DbError> query_error_tally(sqlite3& db, std::string_view id) {
    auto statement = db::prepare_bound(db, "SELECT error_count, status FROM memory_cards WHERE id = ?1", id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    return db::query_single_row(*statement, read_error_tally);
}

std::expected<std::string, db::DbError> query_label(sqlite3& db, std::string_view id) {
    auto statement = db::prepare_bound(db, "SELECT label FROM memory_cards WHERE id = ?1", id);
    if (!statement) return std::unexpected(std::move(statement.error()));
    return db::query_single_row(*statement, db::first_column_text);
}

}  // namespace

std::expected<MemoryCard, db::DbError> read_memory_card_row(const db::Row& row) {
    db::RowReader read(row);
    MemoryCard card;
    card.id = read.text(0);
    card.label = read.text(1);
    card.brand = read.optional_text(2).value_or("");
    card.model = read.optional_text(3).value_or("");
    card.capacity_gb = read.optional_integer(4).value_or(0);
    card.internal_number = read.optional_text(5).value_or("");
    card.purchase_date = read.optional_text(6).value_or("");
    card.last_used_at = read.optional_text(7);
    card.backup_count = read.optional_integer(8).value_or(0);
    card.error_count = read.optional_integer(9).value_or(0);
    card.status = read.text(10);
    card.notes = read.optional_text(11).value_or("");
    return read.finish(std::move(card));
}

std::string serialize_memory_card(const MemoryCard& card) { return json::write_record(card); }

std::string_view status_for_error_count(std::int64_t errors) {
    if (errors >= 6) return "remplacer";
    if (errors >= 3) return "surveiller";
    return "ok";
}

std::expected<std::vector<MemoryCard>, std::string> list_memory_cards(const AppState& state) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    auto statement = db::Statement::prepare(
        database(*held), "SELECT " + std::string(kCardColumns) + " FROM memory_cards ORDER BY label");
    if (!statement) return text::fail(statement.error());
    auto cards = db::collect_rows(*statement, read_memory_card_row);
    if (!cards) return text::fail(cards.error());
    return std::move(*cards);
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
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    const auto inserted =
        db::execute_statement(database(*held),
                              "INSERT INTO memory_cards (id, label, brand, model, capacity_gb, internal_number,\n"
                              "purchase_date, backup_count, error_count, status, notes)\n"
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, 0, 'ok', ?8)",
                              card.id, card.label, card.brand, card.model, card.capacity_gb, card.internal_number,
                              card.purchase_date, card.notes);
    if (!inserted) return text::fail(inserted.error());
    return card;
}

std::expected<void, std::string> update_memory_card(const AppState& state, std::string_view id,
                                                    const MemoryCardDetails& details, std::string_view status) {
    if (!is_card_status(status)) return std::unexpected(std::string(kCardStatusInvalidMessage));
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    const auto changed = db::execute_statement(database(*held),
                                               "UPDATE memory_cards SET label=?2, brand=?3, model=?4, capacity_gb=?5,\n"
                                               "internal_number=?6, purchase_date=?7, status=?8, notes=?9 WHERE id=?1",
                                               id, details.label, details.brand, details.model, details.capacity_gb,
                                               details.internal_number, details.purchase_date, status, details.notes);
    if (!changed) return text::fail(changed.error());
    if (*changed == 0) return std::unexpected(std::string(kCardNotFoundMessage));
    return {};
}

std::expected<void, std::string> record_card_backup(const AppState& state, std::string_view id) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    const auto changed = db::execute_statement(
        database(*held), "UPDATE memory_cards SET backup_count = backup_count + 1, last_used_at = ?2 WHERE id = ?1", id,
        runtime::now_rfc3339());
    if (!changed) return text::fail(changed.error());
    return {};
}

std::expected<std::string, std::string> record_card_error(const AppState& state, std::string_view id) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    sqlite3& db = database(*held);
    const auto counted = db::execute_statement(
        db, "UPDATE memory_cards SET error_count = error_count + 1, last_used_at = ?2 WHERE id = ?1", id,
        runtime::now_rfc3339());
    if (!counted) return text::fail(counted.error());
    const auto tally = query_error_tally(db, id);
    if (!tally) return std::unexpected(std::string(kCardNotFoundMessage));
    if (tally->status == kRetired) return std::string(kRetired);

    const std::string_view target = status_for_error_count(tally->errors);
    if (rank_of(target) <= rank_of(tally->status)) return tally->status;
    const auto raised = db::execute_statement(db, "UPDATE memory_cards SET status = ?2 WHERE id = ?1", id, target);
    if (!raised) return text::fail(raised.error());
    return std::string(target);
}

std::expected<void, std::string> delete_memory_card(const AppState& state, std::string_view id) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    sqlite3& db = database(*held);
    const auto label = query_label(db, id);
    if (!label) return std::unexpected(std::string(kCardNotFoundMessage));
    if (auto deleted = db::execute_statement(db, "DELETE FROM memory_cards WHERE id = ?1", id); !deleted) {
        return text::fail(deleted.error());
    }
    const std::string stamp = runtime::now_rfc3339();
    const auto recorded =
        db::execute_statement(db,
                              "INSERT INTO operations (id, project_id, module_name, operation_type, status,\n"
                              "started_at, finished_at, summary_json)\n"
                              "VALUES (?1, NULL, 'memory_card_health', 'delete_card', 'done', ?2, ?2, ?3)",
                              runtime::new_uuid(), stamp, json::write_value(json::Value{{"label", *label}}));
    if (!recorded) return text::fail(recorded.error());
    return {};
}

}  // namespace zv::commands
