#pragma once

// The store of managed operations: one row of `operations` per long command started by the front
// end, from queued to its end. Every function takes the connection from a caller that holds the
// catalogue lock, and keeps no state between calls.

#include "db/error.hpp"
#include "db/statement.hpp"
#include "json/field.hpp"
#include "json/value.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::db {

// One managed operation as the front end, the operation events and the pending results see it.
// `progress_json` and `summary_json` are JSON texts carried as strings, never nested values.
struct ManagedOperation {
    std::string id;
    std::string command;
    std::string status;
    std::optional<std::string> project_id;
    std::string started_at;
    std::optional<std::string> finished_at;
    std::optional<std::string> progress_json;
    std::optional<std::string> summary_json;
    std::optional<std::string> error_message;
    // True only on a record held in memory because its outcome could not be stored.
    bool persistence_error = false;

    friend bool operator==(const ManagedOperation&, const ManagedOperation&) = default;

    static constexpr std::string_view json_name = "ManagedOperation";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&ManagedOperation::id>("id"), json::field<&ManagedOperation::command>("command"),
        json::field<&ManagedOperation::status>("status"), json::field<&ManagedOperation::project_id>("projectId"),
        json::field<&ManagedOperation::started_at>("startedAt"),
        json::field<&ManagedOperation::finished_at>("finishedAt"),
        json::field<&ManagedOperation::progress_json>("progressJson"),
        json::field<&ManagedOperation::summary_json>("summaryJson"),
        json::field<&ManagedOperation::error_message>("errorMessage"),
        json::field<&ManagedOperation::persistence_error>("persistenceError"));
};

// What a long command gives back to its operation: its JSON result, or its error text.
using OperationOutcome = std::expected<json::Value, std::string>;

struct CreatedOperation {
    ManagedOperation operation;
    // False when the same request had been recorded before: nothing new may start then.
    bool created = false;
};

// What a long command records about its work on the operation (or, without an operation, as a
// finished row of its own).
struct ModuleJournal {
    std::optional<std::string> operation_id{};
    std::optional<std::string> project_id{};
    std::string module_name{};
    std::string operation_type{};
    std::string status{};
    std::string summary_json{};
    std::optional<std::string> journal_path{};
};

inline constexpr std::size_t kMaxRequestIdBytes = 128;
inline constexpr std::size_t kMaxParametersBytes = 67'108'864;
inline constexpr std::size_t kMaxProgressBytes = 65'536;
inline constexpr std::uint32_t kDefaultOperationListLimit = 50;
inline constexpr std::uint32_t kMaxOperationListLimit = 100;

inline constexpr std::string_view kInvalidRequestMessage = "Requête d'opération invalide";
inline constexpr std::string_view kParametersTooLargeMessage = "Paramètres trop volumineux (maximum 64 Mio)";
inline constexpr std::string_view kRequestIdReusedMessage =
    "REQUEST_ID_REUSED: cet identifiant appartient à une autre demande";
inline constexpr std::string_view kCannotStartMessage = "Cette opération ne peut pas être démarrée";
inline constexpr std::string_view kAlreadyFinishedMessage = "Opération déjà terminée ou introuvable";
inline constexpr std::string_view kProgressTooLargeMessage = "Progression trop volumineuse";
inline constexpr std::string_view kModuleJournalRefusedMessage =
    "Opération active ou contexte projet introuvable pour le journal";
inline constexpr std::string_view kJournalNotAttachedMessage =
    "Journal non rattaché à une opération active : aucun déplacement autorisé";
inline constexpr std::string_view kInterruptedAtStartMessage =
    "Opération interrompue par la fermeture de l’application ; aucune reprise automatique. Consulter le rapport "
    "et le journal avant toute relance.";

// "OPERATION_ALREADY_ACTIVE: une opération est déjà en cours ({id})"
std::string operation_already_active_message(std::string_view active_id);

// Records a queued operation for a request, in one immediate transaction. The same request id
// with the same command, project and arguments gives the recorded operation back (created false,
// whatever its status); with anything else it is refused. Only one operation may be queued or
// running. Fails with "Requête d'opération invalide", "Paramètres trop volumineux (maximum 64
// Mio)", the REQUEST_ID_REUSED or OPERATION_ALREADY_ACTIVE texts, a JSON reading error of stored
// parameters, or the database error's text; a failure leaves the catalogue unchanged.
std::expected<CreatedOperation, std::string> create_managed_operation(sqlite3& db, std::string_view request_id,
                                                                      std::string_view command,
                                                                      const json::Value& arguments,
                                                                      const std::optional<std::string>& project_id);

// Queued → running; "Cette opération ne peut pas être démarrée" for any other row.
std::expected<void, std::string> mark_operation_running(sqlite3& db, std::string_view id);

// Stores the outcome on a queued or running operation with its final status (error for an error
// text; done or partial from `final_status_of` for a result) and gives the stored record. An error
// keeps the summary that the module recorded; a result replaces it and clears the error message.
// "Opération déjà terminée ou introuvable" when the row has ended already or does not exist.
std::expected<ManagedOperation, std::string> finish_managed_operation(sqlite3& db, std::string_view id,
                                                                      const OperationOutcome& outcome);

// "partial" when a command's result shows a problem with some of its items, else "done".
std::string_view final_status_of(const json::Value& result);

// Stores a progress payload, unchanged, on a running operation; a payload for an operation that is
// not running changes nothing and succeeds. Fails with "Progression trop volumineuse" above 65,536
// bytes, the JSON reader's text, or the database error's text.
std::expected<void, std::string> update_operation_progress(sqlite3& db, std::string_view id,
                                                           std::string_view payload_json);

// With an operation id: sets the module name, the summary and (when given) the journal of that
// active managed operation of the same project, leaving its status to the end of the operation.
// Without one: inserts a finished row of its own, without request id.
std::expected<void, std::string> record_module_journal(sqlite3& db, const ModuleJournal& entry);

// Attaches a file-move journal (its display text) to a running operation; "Journal non rattaché à
// une opération active : aucun déplacement autorisé" when the operation is not running.
std::expected<void, std::string> attach_operation_journal_path(sqlite3& db, std::string_view id,
                                                               std::string_view journal_path);

// Marks every queued or running operation interrupted, with its end time and the message that
// nothing was resumed; gives the number of rows changed. Run once at start-up.
std::expected<std::int64_t, std::string> interrupt_stale_operations(sqlite3& db);

// Marks every queued or running operation of a restored catalogue interrupted (no time, no message).
std::expected<std::int64_t, DbError> interrupt_restored_operations(sqlite3& db);

// The distinct non-empty journal paths of all operations; the caller steps the statement (one text
// column per row).
std::expected<Statement, DbError> list_operation_log_paths(sqlite3& db);

// The distinct journal paths recorded on quarantines of duplicates, on their managed operation or
// on a finished row of their own, in no set order.
std::expected<std::vector<std::string>, DbError> list_quarantine_journal_paths(sqlite3& db);

// The managed operation with that id; "Query returned no rows" when there is none.
std::expected<ManagedOperation, std::string> load_managed_operation(sqlite3& db, std::string_view id);

// Every queued or running managed operation, then the most recent ended ones (the limit, raised
// from 0 to 1 and lowered above 100 to 100), newest first; summaries are left out.
std::expected<std::vector<ManagedOperation>, std::string> list_managed_operation_rows(sqlite3& db, std::uint32_t limit);

// The id of a queued or running operation, if any.
std::expected<std::optional<std::string>, std::string> find_active_operation(sqlite3& db);

// Maps a row of the nine columns id, operation_type, status, project_id, started_at, finished_at,
// progress_json, summary_json, error_message.
std::expected<ManagedOperation, DbError> read_managed_operation_row(const Row& row);

// The record's compact JSON form, its ten keys in declared order, absent values as null.
std::string serialize_managed_operation(const ManagedOperation& operation);

}  // namespace zv::db
