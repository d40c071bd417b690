/*
 * Keeps the lifecycle of managed operations in the operations table. A request is recorded as
 * queued, or matched by its request id to an earlier identical one, then marked running, given
 * progress and a journal path, and finished with a status derived from its result. Most writes
 * carry a status condition in their WHERE clause, so a call on a row in the wrong state changes no
 * row, and the function turns that zero count into an error text. record_request refuses a new row
 * while another is queued or running, checking this inside an immediate transaction. Rows without
 * a request id are module journal entries, which the load and list queries leave out.
 */
#include "db/operations.hpp"

#include "db/connection.hpp"
#include "db/guarded.hpp"
#include "json/record.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <utility>

namespace zv::db {
namespace {

constexpr std::string_view kSameRequestQuery =
    "SELECT id,operation_type,project_id,parameters_json FROM operations WHERE request_id=?1";
// LIMIT 1 because the caller only needs to know whether any row is active, plus one id to name in
// the message.
constexpr std::string_view kActiveQuery = "SELECT id FROM operations WHERE status IN ('queued','running') LIMIT 1";
// ?3 fills both module_name and operation_type with the command; the status starts as the literal
// 'queued'.
constexpr std::string_view kInsertQueuedStatement =
    "INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at,request_id,parameters_json,"
    "source_root) VALUES(?1,?2,?3,?3,'queued',?4,?5,?6,?7)";
// The status condition makes the move one-way: a second call, or a call on an ended row, changes 0
// rows and mark_operation_running fails.
constexpr std::string_view kMarkRunningStatement =
    "UPDATE operations SET status='running' WHERE id=?1 AND status='queued'";
// COALESCE keeps a summary already stored, for instance by record_module_journal, when the outcome
// is an error and ?4 is NULL; error_message is always replaced, by NULL on success.
constexpr std::string_view kFinishStatement =
    "UPDATE operations SET status=?2,finished_at=?3,summary_json=COALESCE(?4,summary_json),error_message=?5 "
    "WHERE id=?1 AND status IN ('queued','running')";
// Progress lands only while the row is running. update_operation_progress ignores the count, so
// progress sent to a queued or ended row is dropped without error.
constexpr std::string_view kProgressStatement =
    "UPDATE operations SET progress_json=?2 WHERE id=?1 AND status='running'";
// IS matches NULL to NULL where = would not, so a journal for an operation without a project still
// attaches. COALESCE keeps the stored log path when the entry brings none.
constexpr std::string_view kModuleUpdateStatement =
    "UPDATE operations SET module_name=?2,summary_json=?3,log_path=COALESCE(?4,log_path) WHERE id=?1 AND "
    "request_id IS NOT NULL AND status IN ('queued','running') AND project_id IS ?5";
// ?6 is written as both start and finish, so a module entry recorded without an operation is
// already ended when inserted.
constexpr std::string_view kModuleInsertStatement =
    "INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at,finished_at,summary_json,"
    "log_path) VALUES(?1,?2,?3,?4,?5,?6,?6,?7,?8)";
constexpr std::string_view kAttachJournalStatement =
    "UPDATE operations SET log_path=?2 WHERE id=?1 AND status='running'";
// Used at start-up: every queued or running row is closed with a finish time and a fixed message.
constexpr std::string_view kInterruptStaleStatement =
    "UPDATE operations SET status='interrupted',finished_at=?1,error_message=?2 WHERE status IN "
    "('queued','running')";
// Unlike the start-up form, this leaves finished_at and error_message as the restored copy holds
// them.
constexpr std::string_view kInterruptRestoredStatement =
    "UPDATE operations SET status='interrupted' WHERE status IN ('running','queued')";
constexpr std::string_view kLogPathsQuery =
    "SELECT DISTINCT log_path FROM operations WHERE log_path IS NOT NULL AND log_path<>''";
constexpr std::string_view kQuarantineJournalsQuery =
    "SELECT DISTINCT log_path FROM operations WHERE operation_type IN ('quarantine','quarantine_duplicates') AND "
    "log_path IS NOT NULL";
// request_id IS NOT NULL means rows inserted by kModuleInsertStatement can never be loaded as
// managed operations.
constexpr std::string_view kLoadQuery =
    "SELECT id,operation_type,status,project_id,started_at,finished_at,progress_json,summary_json,error_message "
    "FROM operations WHERE id=?1 AND request_id IS NOT NULL";
// Active rows first, then the most recent ended ones up to the limit; the summary column is left
// out so that a list never carries result texts.
constexpr std::string_view kOperationListQuery =
    "SELECT id,operation_type,status,project_id,started_at,finished_at,progress_json,NULL,error_message FROM "
    "operations WHERE request_id IS NOT NULL AND (status IN ('running','queued') OR id IN (SELECT id FROM "
    "operations WHERE request_id IS NOT NULL AND status NOT IN ('running','queued') ORDER BY "
    "julianday(started_at) DESC,id DESC LIMIT ?1)) ORDER BY (status IN ('running','queued')) DESC,"
    "julianday(started_at) DESC,id DESC";

// The request id must be non-blank and within kMaxRequestIdBytes, the command non-empty and the
// arguments a JSON object; an array or scalar is refused.
bool is_valid_request(std::string_view request_id, std::string_view command, const json::Value& arguments) {
    return request_id.size() <= kMaxRequestIdBytes && !text::is_blank(request_id) && !command.empty() &&
           arguments.is_object();
}

bool is_whole_number(const json::Value& value) { return value.is_number_integer(); }

// Values as the request-id check compares them: objects by keys and values whatever their order,
// and a whole number never equal to a number written with a fraction or an exponent (which the
// usual comparison of values would accept).
bool same_json(const json::Value& left, const json::Value& right) {
    // Example: a stored 2 against a requested 2.0 fails on the whole-number test, while 2 against
    // 2 reaches the plain comparison and matches.
    if (left.is_number() && right.is_number()) {
        if (is_whole_number(left) != is_whole_number(right)) return false;
        return left == right;
    }
    if (left.type() != right.type()) return false;
    if (left.is_object()) {
        // The size check comes first so that extra keys on the right fail; after it, every left
        // key must be found on the right with a matching value.
        if (left.size() != right.size()) return false;
        return std::ranges::all_of(left.items(), [&](const auto& entry) {
            const auto other = right.find(entry.key());
            return other != right.end() && same_json(entry.value(), *other);
        });
    }
    // Arrays are compared element by element in order, unlike the keys of objects.
    if (left.is_array()) {
        return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(),
                                                         [](const auto& a, const auto& b) { return same_json(a, b); });
    }
    return left == right;
}

// The `source` argument when present (its text, or nothing when it is not a text, with no fall-back),
// else the `folder` argument.
std::optional<std::string> source_root_of(const json::Value& arguments) {
    // Example: {"source": 5, "folder": "/x"} gives nothing, because source is present and not
    // text, and folder is never consulted.
    const auto source = arguments.find("source");
    const auto found = source != arguments.end() ? source : arguments.find("folder");
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

struct RecordedRequest {
    std::string id;
    std::string command;
    std::optional<std::string> project_id;
    std::optional<std::string> parameters_json;
};

std::expected<RecordedRequest, DbError> read_recorded_request(const Row& row) {
    RowReader reader(row);
    RecordedRequest request{
        .id = reader.text(0),
        .command = reader.text(1),
        .project_id = reader.optional_text(2),
        .parameters_json = reader.optional_text(3),
    };
    return reader.finish(std::move(request));
}

std::expected<std::optional<RecordedRequest>, std::string> find_recorded_request(sqlite3& db,
                                                                                 std::string_view request_id) {
    auto statement = ZV_TRY(prepare_bound(db, kSameRequestQuery, request_id));
    return ZV_TRY(query_optional_row(statement, read_recorded_request));
}

// The project ids are compared as optionals, so none differs from any id. A row without stored
// parameters counts as a different request, and stored text that does not parse is passed back as
// the error.
std::expected<bool, std::string> is_same_request(const RecordedRequest& recorded, std::string_view command,
                                                 const json::Value& arguments,
                                                 const std::optional<std::string>& project_id) {
    if (recorded.command != command || recorded.project_id != project_id || !recorded.parameters_json) {
        return false;
    }
    const json::Value stored = ZV_TRY(json::read_record_text<json::Value>(*recorded.parameters_json));
    return same_json(stored, arguments);
}

// Called only inside record_request's immediate transaction, so the active check and the insert
// cannot interleave with another writer doing the same.
std::expected<std::string, std::string> insert_queued_operation(sqlite3& db, std::string_view request_id,
                                                                std::string_view command, const json::Value& arguments,
                                                                const std::string& parameters_json,
                                                                const std::optional<std::string>& project_id) {
    const std::optional<std::string> active = ZV_TRY(find_active_operation(db));
    if (active) return std::unexpected(operation_already_active_message(*active));
    std::string id = runtime::new_uuid();
    ZV_TRY(execute_statement(db, kInsertQueuedStatement, id, project_id, command, runtime::now_rfc3339(), request_id,
                             parameters_json, source_root_of(arguments)));
    return id;
}

std::expected<CreatedOperation, std::string> record_request(sqlite3& db, std::string_view request_id,
                                                            std::string_view command, const json::Value& arguments,
                                                            const std::string& parameters_json,
                                                            const std::optional<std::string>& project_id) {
    // Immediate, so the write lock is taken at begin and the lookup, the active check and the
    // insert all see the same state; every early return leaves without commit.
    Transaction transaction = ZV_TRY(Transaction::begin(db, Transaction::Kind::immediate));

    const std::optional<RecordedRequest> recorded = ZV_TRY(find_recorded_request(db, request_id));
    bool created = false;
    std::string id;
    // A repeated identical request gets back the row it made before, whatever status that row has
    // reached, with created left false.
    if (recorded) {
        const bool same = ZV_TRY(is_same_request(*recorded, command, arguments, project_id));
        if (!same) return text::fail(kRequestIdReusedMessage);
        id = recorded->id;
    } else {
        std::string inserted =
            ZV_TRY(insert_queued_operation(db, request_id, command, arguments, parameters_json, project_id));
        id = std::move(inserted);
        created = true;
    }
    // Loaded before the commit, so the returned row is the one being committed.
    ManagedOperation operation = ZV_TRY(load_managed_operation(db, id));
    ZV_TRY(transaction.commit());
    return CreatedOperation{std::move(operation), created};
}

// is_true and is_false only accept a JSON boolean; the text "false" or a missing key satisfies
// neither.
bool is_true(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool is_false(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && !found->get<bool>();
}

bool is_present_and_not_null(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

bool is_text(const json::Value& object, std::string_view key, std::string_view text) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == text;
}

// Unsigned numbers are tested first to read their full range. Example: 2 is true, while 0, -1 and
// 1.5 are false.
bool is_positive_whole_number(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end()) return false;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>() > 0;
    return found->is_number_integer() && found->get<std::int64_t>() > 0;
}

// True when `key` holds a list with an object element that `matches`. `find` on anything that is
// not an object finds nothing, so elements of other kinds never match.
template <class Match>
bool any_element(const json::Value& object, std::string_view key, Match matches) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return false;
    return std::ranges::any_of(*found, matches);
}

// An element with "ok" missing and "error" missing or null counts as succeeded.
bool element_failed(const json::Value& element) {
    return is_present_and_not_null(element, "error") || is_false(element, "ok");
}

// A top-level array is judged element by element; otherwise any single listed sign marks a
// problem. Example: {"failed": 0, "complete": true} shows none, while {"complete": false} shows
// one.
bool result_shows_problem(const json::Value& result) {
    if (result.is_array()) return std::ranges::any_of(result, element_failed);
    return any_element(result, "storageChecks",
                       [](const json::Value& check) { return is_text(check, "status", "blocked"); }) ||
           is_positive_whole_number(result, "failed") || is_false(result, "inventoryComplete") ||
           is_false(result, "complete") || is_present_and_not_null(result, "journalError") ||
           is_true(result, "incompleteJournal") ||
           any_element(result, "items",
                       [](const json::Value& item) { return is_present_and_not_null(item, "error"); }) ||
           any_element(result, "results", [](const json::Value& item) { return is_false(item, "ok"); });
}

struct FinalState {
    std::string_view status;
    std::optional<std::string> summary_json;
    std::optional<std::string> error_message;
};

// An error outcome gives status "error", no summary, so the finish statement keeps any stored one,
// and the error text; success stores the written result and clears the error message.
FinalState final_state_of(const OperationOutcome& outcome) {
    if (!outcome) return FinalState{"error", std::nullopt, outcome.error()};
    return FinalState{final_status_of(*outcome), json::write_value(*outcome), std::nullopt};
}

// The text is parsed only to prove it is JSON; the parsed value is thrown away and the original
// text is stored.
std::expected<void, std::string> expect_json_text(std::string_view text) {
    ZV_TRY(json::read_record_text<json::Value>(text));
    return {};
}

}  // namespace

std::string operation_already_active_message(std::string_view active_id) {
    return "OPERATION_ALREADY_ACTIVE: une opération est déjà en cours (" + std::string(active_id) + ")";
}

// Validation and the size limit come before any database access. The limit is measured on the
// written JSON, and that same text is what gets stored.
std::expected<CreatedOperation, std::string> create_managed_operation(sqlite3& db, std::string_view request_id,
                                                                      std::string_view command,
                                                                      const json::Value& arguments,
                                                                      const std::optional<std::string>& project_id) {
    return guarded([&]() -> std::expected<CreatedOperation, std::string> {
        if (!is_valid_request(request_id, command, arguments)) return text::fail(kInvalidRequestMessage);
        const std::string parameters_json = json::write_value(arguments);
        if (parameters_json.size() > kMaxParametersBytes) return text::fail(kParametersTooLargeMessage);
        return record_request(db, request_id, command, arguments, parameters_json, project_id);
    });
}

// A count other than 1 covers an unknown id, a row already running and an ended row alike.
std::expected<void, std::string> mark_operation_running(sqlite3& db, std::string_view id) {
    return guarded([&]() -> std::expected<void, std::string> {
        const std::int64_t changed = ZV_TRY(execute_statement(db, kMarkRunningStatement, id));
        if (changed != 1) return text::fail(kCannotStartMessage);
        return {};
    });
}

// The final state is derived before the transaction begins. 0 changed rows means an unknown or
// already ended operation, and nothing is committed.
std::expected<ManagedOperation, std::string> finish_managed_operation(sqlite3& db, std::string_view id,
                                                                      const OperationOutcome& outcome) {
    return guarded([&]() -> std::expected<ManagedOperation, std::string> {
        const FinalState state = final_state_of(outcome);
        Transaction transaction = ZV_TRY(Transaction::begin(db));
        const std::int64_t changed = ZV_TRY(execute_statement(
            db, kFinishStatement, id, state.status, runtime::now_rfc3339(), state.summary_json, state.error_message));
        if (changed != 1) return text::fail(kAlreadyFinishedMessage);
        ManagedOperation operation = ZV_TRY(load_managed_operation(db, id));
        ZV_TRY(transaction.commit());
        return operation;
    });
}

// "partial" when result_shows_problem finds any sign, else "done".
std::string_view final_status_of(const json::Value& result) {
    return result_shows_problem(result) ? "partial" : "done";
}

// The size is checked before the parse so that oversized text is refused without being parsed.
std::expected<void, std::string> update_operation_progress(sqlite3& db, std::string_view id,
                                                           std::string_view payload_json) {
    return guarded([&]() -> std::expected<void, std::string> {
        if (payload_json.size() > kMaxProgressBytes) return text::fail(kProgressTooLargeMessage);
        ZV_TRY(expect_json_text(payload_json));
        ZV_TRY(execute_statement(db, kProgressStatement, id, payload_json));
        return {};
    });
}

// With an operation id the entry must match an active managed row of the same project, or it is
// refused. Without one, a standalone ended row is inserted carrying the entry's own type and
// status.
std::expected<void, std::string> record_module_journal(sqlite3& db, const ModuleJournal& entry) {
    return guarded([&]() -> std::expected<void, std::string> {
        ZV_TRY(expect_json_text(entry.summary_json));
        if (entry.operation_id) {
            const std::int64_t changed =
                ZV_TRY(execute_statement(db, kModuleUpdateStatement, *entry.operation_id, entry.module_name,
                                         entry.summary_json, entry.journal_path, entry.project_id));
            if (changed != 1) return text::fail(kModuleJournalRefusedMessage);
            return {};
        }
        ZV_TRY(execute_statement(db, kModuleInsertStatement, runtime::new_uuid(), entry.project_id, entry.module_name,
                                 entry.operation_type, entry.status, runtime::now_rfc3339(), entry.summary_json,
                                 entry.journal_path));
        return {};
    });
}

std::expected<void, std::string> attach_operation_journal_path(sqlite3& db, std::string_view id,
                                                               std::string_view journal_path) {
    return guarded([&]() -> std::expected<void, std::string> {
        const std::int64_t changed = ZV_TRY(execute_statement(db, kAttachJournalStatement, id, journal_path));
        if (changed != 1) return text::fail(kJournalNotAttachedMessage);
        return {};
    });
}

// Gives the number of rows it closed.
std::expected<std::int64_t, std::string> interrupt_stale_operations(sqlite3& db) {
    return guarded([&]() -> std::expected<std::int64_t, std::string> {
        return ZV_TRY(
            execute_statement(db, kInterruptStaleStatement, runtime::now_rfc3339(), kInterruptedAtStartMessage));
    });
}

std::expected<std::int64_t, DbError> interrupt_restored_operations(sqlite3& db) {
    return guarded([&] { return execute_statement(db, kInterruptRestoredStatement); });
}

// Hands back the prepared statement, and the caller steps through its rows.
std::expected<Statement, DbError> list_operation_log_paths(sqlite3& db) {
    return guarded([&] { return Statement::prepare(db, kLogPathsQuery); });
}

std::expected<std::vector<std::string>, DbError> list_quarantine_journal_paths(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kQuarantineJournalsQuery));
    return collect_rows(statement, first_column_text);
}

std::expected<ManagedOperation, std::string> load_managed_operation(sqlite3& db, std::string_view id) {
    return guarded([&]() -> std::expected<ManagedOperation, std::string> {
        auto statement = ZV_TRY(prepare_bound(db, kLoadQuery, id));
        return ZV_TRY(query_single_row(statement, read_managed_operation_row));
    });
}

std::expected<std::vector<ManagedOperation>, std::string> list_managed_operation_rows(sqlite3& db,
                                                                                      std::uint32_t limit) {
    return guarded([&]() -> std::expected<std::vector<ManagedOperation>, std::string> {
        // The clamp bounds only the ended rows: a limit of 0 becomes 1 and anything above
        // kMaxOperationListLimit becomes that limit, while active rows are listed in addition.
        const std::int64_t ended_rows = std::clamp<std::uint32_t>(limit, 1, kMaxOperationListLimit);
        auto statement = ZV_TRY(prepare_bound(db, kOperationListQuery, ended_rows));
        return ZV_TRY(collect_rows(statement, read_managed_operation_row));
    });
}

// The id of one queued or running row, or none when there is no such row.
std::expected<std::optional<std::string>, std::string> find_active_operation(sqlite3& db) {
    return guarded([&]() -> std::expected<std::optional<std::string>, std::string> {
        auto statement = ZV_TRY(Statement::prepare(db, kActiveQuery));
        return ZV_TRY(query_optional_row(statement, first_column_text));
    });
}

// Column 7 is NULL in the list query, so listed operations carry no summary; persistence_error is
// always false for a row read back.
std::expected<ManagedOperation, DbError> read_managed_operation_row(const Row& row) {
    RowReader reader(row);
    ManagedOperation operation{
        .id = reader.text(0),
        .command = reader.text(1),
        .status = reader.text(2),
        .project_id = reader.optional_text(3),
        .started_at = reader.text(4),
        .finished_at = reader.optional_text(5),
        .progress_json = reader.optional_text(6),
        .summary_json = reader.optional_text(7),
        .error_message = reader.optional_text(8),
        .persistence_error = false,
    };
    return reader.finish(std::move(operation));
}

std::string serialize_managed_operation(const ManagedOperation& operation) { return json::write_record(operation); }

}  // namespace zv::db
