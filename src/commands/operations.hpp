#pragma once

// Managed operations as the front end drives them: starting a long command, the background task
// that carries the operation to its end, following operations, and storing again an outcome whose
// first store failed.

#include "commands/app_state.hpp"
#include "commands/long_command_runner.hpp"
#include "core/media_sort.hpp"
#include "db/operations.hpp"
#include "json/value.hpp"
#include "platform/io_error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kOperationFinishedEvent = "operation://finished";
inline constexpr std::string_view kOperationPersistenceErrorEvent = "operation://persistence-error";

inline constexpr std::string_view kArgumentsNotObjectMessage = "Les paramètres doivent être un objet JSON";
inline constexpr std::string_view kNoPendingResultMessage =
    "Aucun résultat en attente d'enregistrement pour cette opération";

// "Opération interrompue par une erreur interne : {}" with the runtime's text of the failure.
std::string internal_failure_message(std::string_view runtime_text);

// "Traitement terminé mais résultat non enregistré : {storage error}. Ne fermez pas l'application ;
// réessayez uniquement l'enregistrement." followed, for an error outcome, by " Erreur du traitement :
// {command's error}".
std::string persistence_failure_message(std::string_view storage_error, const db::OperationOutcome& outcome);

// What the operation task needs, as recorded by the start.
struct OperationStart {
    AppContext app;
    const LongCommand* command;      // the table's entry, which outlives every operation
    db::ManagedOperation operation;  // as created (queued)
    json::Value arguments;           // rewritten: `projectId` set, `managedOperationId` removed
};

// Records a queued operation for a long command, found through `long_commands`, and starts its task
// in the background; gives the new record, or the one already recorded for the same request (then
// nothing starts). Fails with
// "Commande longue non autorisée", "Les paramètres doivent être un objet JSON", the poisoned-lock
// text, the OPERATION_PERSISTENCE_PENDING text, or the texts of the operation store.
std::expected<db::ManagedOperation, std::string> start_managed_operation(
    const AppContext& app, LongCommandLookup long_commands, std::string_view request_id, std::string_view command,
    json::Value arguments, std::optional<std::string> project_id);

// The operation task: listens to progress, marks the operation running, runs its long command as a
// task of its own and waits for it, stores the outcome and emits "operation://finished" with the
// stored record. An outcome that cannot be stored waits in the pending results, and
// "operation://persistence-error" is emitted with {id, error}. Takes the catalogue lock even when
// poisoned, and clears the poison after a successful store.
void run_managed_operation(const OperationStart& start);

// The pending record with that id, else the stored one; a poisoned lock is refused.
std::expected<db::ManagedOperation, std::string> get_managed_operation(const AppState& state, std::string_view id);

// Pending records first, then the active operations, then the most recent ended ones; at most the
// limit (50 when none; 0 counts as 1, above 100 as 100). Reads through a poisoned lock.
std::expected<std::vector<db::ManagedOperation>, std::string> list_managed_operations(
    const AppState& state, std::optional<std::uint32_t> limit);

// Stores a pending outcome again; on success it leaves the registry, the catalogue lock's poison is
// cleared and the stored record is given. No event is emitted.
std::expected<db::ManagedOperation, std::string> retry_managed_operation_persistence(const AppState& state,
                                                                                     std::string_view id);

// Attaches a file-move journal to the running operation before any file is moved; without an
// operation id nothing is attached. Takes the catalogue lock itself: its callers must not hold it.
// Failures are I/O errors of kind other carrying the text.
platform::IoResult<void> attach_operation_journal(const AppState& state, const std::optional<std::string>& operation_id,
                                                  const std::filesystem::path& journal);

// What a worker calls to tie its journal to the long command's own operation, before it touches any
// file.
core::JournalAttachment journal_attachment_of(const LongCommandContext& context);

}  // namespace zv::commands
