/*
 * Drives managed operations from request to stored outcome. The start validates and rewrites the
 * arguments and records a queued row under the catalogue lock. For a newly created row it spawns a
 * detached task that listens to progress, marks the row running, runs the long command in its own
 * task and stores the outcome. If that store fails, the outcome goes into a process-wide pending
 * registry. The get and list calls consult that registry before the catalogue, and the retry call
 * empties it on a successful store.
 */
#include "commands/operations.hpp"

#include "commands/long_command_runner.hpp"
#include "commands/pending_results.hpp"
#include "commands/progress_writer.hpp"
#include "db/guarded.hpp"
#include "json/writer.hpp"
#include "platform/path_text.hpp"
#include "runtime/task.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace zv::commands {
namespace {

// The operation's progress listeners, removed when the task ends, after its last event.
class ProgressListeners {
public:
    // Constructed first in run_managed_operation, so listeners exist before the command can emit;
    // the destructor runs after the outcome is stored and announced.
    ProgressListeners(const AppContext& app, const std::string& operation_id)
        : events_(app.events), ids_(register_progress_listeners(app.events, app.state.catalogue, operation_id)) {}
    ~ProgressListeners() { remove_progress_listeners(events_, ids_); }
    ProgressListeners(const ProgressListeners&) = delete;
    ProgressListeners& operator=(const ProgressListeners&) = delete;

private:
    runtime::EventBus& events_;
    std::vector<runtime::ListenerId> ids_;
};

// The front end's `projectId` is replaced by the request's project, and an operation id that it
// may have put in the arguments is never passed on: a command learns its operation from the runner.
void rewrite_arguments(json::Value& arguments, const std::optional<std::string>& project_id) {
    // Set even without a project: an explicit null overrides whatever the front end sent.
    arguments["projectId"] = project_id ? json::Value(*project_id) : json::Value(nullptr);
    arguments.erase("managedOperationId");
}

std::expected<db::CreatedOperation, std::string> record_start(const AppState& state, std::string_view request_id,
                                                              std::string_view command, const json::Value& arguments,
                                                              const std::optional<std::string>& project_id) {
    // Unlike the store path, a poisoned catalogue is refused here, so no new operation is recorded
    // after a holder failed.
    auto connection = state.catalogue->lock();
    if (!connection) return text::fail(runtime::kPoisonedLockMessage);
    // Checked under the same lock, so a refusal ends the start before any row is created.
    ZV_TRY(refuse_pending_persistence(state));
    return db::create_managed_operation(database(*connection), request_id, command, arguments, project_id);
}

// Stores go on through a poisoned lock; whatever transaction the failed holder left open is rolled
// back first, so that its half-written changes are neither committed with the outcome nor able to
// make every store fail.
CatalogueLock::Guard lock_for_store(CatalogueLock& catalogue) {
    auto connection = catalogue.lock_ignoring_poison();
    if (catalogue.is_poisoned()) {
        roll_back_open_transaction(*connection);
    }
    return connection;
}

std::expected<void, std::string> mark_running(const OperationStart& start) {
    // Ignores poison like the store, so an operation queued before another holder failed still
    // runs.
    auto connection = start.app.state.catalogue->lock_ignoring_poison();
    return db::mark_operation_running(database(connection), start.operation.id);
}

// The runner runs as a task of its own so that a command that fails abnormally ends that task
// only; the operation task then still stores an outcome.
db::OperationOutcome run_runner_task(const OperationStart& start) {
    // The try covers a spawn or join that throws; that case, like a runner task that ended
    // abnormally, becomes an internal-failure outcome.
    try {
        // The arguments are borrowed: this task waits for the runner whatever happens to it.
        auto runner = runtime::spawn([app = start.app, id = start.operation.id, project = start.operation.project_id,
                                      command = start.command, &arguments = start.arguments]() mutable {
            return run_long_command(app, std::move(id), std::move(project), command, arguments);
        });
        auto joined = std::move(runner).join();
        // E.g. a body that throws gives "Opération interrompue par une erreur interne : " followed
        // by the runtime's text of that failure.
        if (!joined) return std::unexpected(internal_failure_message(joined.error().message()));
        return std::move(*joined);
    } catch (const std::exception& error) {
        return std::unexpected(internal_failure_message(error.what()));
    }
}

// The record that the front end sees while the outcome waits: the row's latest progress and
// summary when it can still be read, the result's own summary, and the explanation.
db::ManagedOperation pending_record(sqlite3& db, const OperationStart& start, const db::OperationOutcome& outcome,
                                    std::string_view storage_error) {
    db::ManagedOperation record = start.operation;
    // If the reload fails, the record keeps the start's progress and summary instead of failing.
    if (auto row = db::load_managed_operation(db, record.id)) {
        record.progress_json = std::move(row->progress_json);
        record.summary_json = std::move(row->summary_json);
    }
    record.status = "error";
    record.finished_at = runtime::now_rfc3339();
    if (outcome) {
        // A success outcome's value replaces the row's summary; an error outcome keeps the row's.
        record.summary_json = json::write_value(*outcome);
    }
    record.error_message = persistence_failure_message(storage_error, outcome);
    record.persistence_error = true;
    return record;
}

std::expected<db::ManagedOperation, std::string> store_or_keep(const OperationStart& start,
                                                               const db::OperationOutcome& outcome) {
    const auto& catalogue = start.app.state.catalogue;
    // Taken even through poison, so an outcome can be stored after another holder failed.
    auto connection = lock_for_store(*catalogue);
    auto stored = db::finish_managed_operation(database(connection), start.operation.id, outcome);
    if (stored) {
        // Poison is cleared only after a successful store; a failed store leaves it set.
        connection.clear_poison();
        return stored;
    }
    // The pending record is read through the same connection whose store just failed; the entry
    // also keeps the outcome and the catalogue for a later retry.
    auto entry = std::make_shared<const PendingResult>(
        PendingResult{pending_record(database(connection), start, outcome, stored.error()), outcome, catalogue});
    // Keyed by operation id; the record then stands in for the row in get and list.
    PendingResultRegistry::instance().insert(start.operation.id, std::move(entry));
    // The store's error is still returned so that announce emits the persistence-error event.
    return stored;
}

// Failures to emit are ignored: the front end polls the operation anyway.
void announce(runtime::EventBus& events, const std::string& id,
              const std::expected<db::ManagedOperation, std::string>& stored) {
    if (stored) {
        static_cast<void>(events.emit_json_text(kOperationFinishedEvent, db::serialize_managed_operation(*stored)));
        return;
    }
    // E.g. {"id": "<operation id>", "error": "<store error>"}, written as JSON text.
    const json::Value payload = {{"id", id}, {"error", stored.error()}};
    static_cast<void>(events.emit_json_text(kOperationPersistenceErrorEvent, json::write_value(payload)));
}

std::optional<SharedPendingResult> find_pending(const AppState& state, std::string_view id) {
    // Linear search over the snapshot; the first entry with that id is returned.
    for (auto& entry : PendingResultRegistry::instance().snapshot(state)) {
        if (entry->record.id == id) return std::move(entry);
    }
    return std::nullopt;
}

// Pending records replace the rows with their id and come first, the last of the snapshot first.
void put_pending_first(std::vector<db::ManagedOperation>& operations, const std::vector<SharedPendingResult>& pending) {
    for (const auto& entry : pending) {
        // The stored row is removed first so the operation is not listed twice.
        std::erase_if(operations, [&](const auto& operation) { return operation.id == entry->record.id; });
        db::ManagedOperation record = entry->record;
        // Listed pending records carry no summary; get returns the record with it.
        record.summary_json.reset();
        // Each entry goes to the front, so a snapshot [A, B] lists B, A, then the rows.
        operations.insert(operations.begin(), std::move(record));
    }
}

}  // namespace

std::string internal_failure_message(std::string_view runtime_text) {
    return "Opération interrompue par une erreur interne : " + std::string(runtime_text);
}

std::string persistence_failure_message(std::string_view storage_error, const db::OperationOutcome& outcome) {
    std::string message = "Traitement terminé mais résultat non enregistré : " + std::string(storage_error) +
                          ". Ne fermez pas l'application ; réessayez uniquement l'enregistrement.";
    if (!outcome) {
        message += " Erreur du traitement : " + outcome.error();
    }
    return message;
}

std::expected<db::ManagedOperation, std::string> start_managed_operation(
    const AppContext& app, LongCommandLookup long_commands, std::string_view request_id, std::string_view command,
    json::Value arguments, std::optional<std::string> project_id) {
    return db::guarded([&]() -> std::expected<db::ManagedOperation, std::string> {
        const LongCommand* long_command = long_commands(command);
        // An unknown command is refused before anything is checked or written.
        if (long_command == nullptr) return text::fail(kLongCommandRefusedMessage);
        if (!arguments.is_object()) return text::fail(kArgumentsNotObjectMessage);
        rewrite_arguments(arguments, project_id);
        auto recorded = ZV_TRY(record_start(app.state, request_id, command, arguments, project_id));
        // When the same request was already recorded, created is false and the existing record
        // comes back without a second task.
        if (recorded.created) {
            // Detached: nothing waits for the operation; the front end follows it by polling.
            runtime::spawn([start = OperationStart{app, long_command, recorded.operation, std::move(arguments)}] {
                run_managed_operation(start);
            });
        }
        return std::move(recorded.operation);
    });
}

void run_managed_operation(const OperationStart& start) {
    const ProgressListeners listeners(start.app, start.operation.id);
    db::OperationOutcome outcome;
    // If marking running fails, the command never runs and that error is the outcome that gets
    // stored.
    if (auto running = mark_running(start); running) {
        outcome = run_runner_task(start);
    } else {
        outcome = std::unexpected(std::move(running.error()));
    }
    // The store's result, success or failure, decides which event is emitted.
    announce(start.app.events, start.operation.id, store_or_keep(start, outcome));
}

std::expected<db::ManagedOperation, std::string> get_managed_operation(const AppState& state, std::string_view id) {
    return db::guarded([&]() -> std::expected<db::ManagedOperation, std::string> {
        // Pending records are checked before locking, so they are served even while the lock is
        // poisoned.
        if (auto pending = find_pending(state, id)) return (*pending)->record;
        auto connection = state.catalogue->lock();
        if (!connection) return text::fail(runtime::kPoisonedLockMessage);
        return db::load_managed_operation(database(*connection), id);
    });
}

std::expected<std::vector<db::ManagedOperation>, std::string> list_managed_operations(
    const AppState& state, std::optional<std::uint32_t> limit) {
    return db::guarded([&]() -> std::expected<std::vector<db::ManagedOperation>, std::string> {
        // Unlike get, listing reads through a poisoned lock.
        auto connection = state.catalogue->lock_ignoring_poison();
        const auto pending = PendingResultRegistry::instance().snapshot(state);
        const std::uint32_t requested = limit.value_or(db::kDefaultOperationListLimit);
        auto operations = db::list_managed_operation_rows(database(connection), requested);
        if (!operations) {
            // If the rows cannot be read but outcomes are pending, the pending records are listed
            // alone instead of the error.
            if (pending.empty()) return std::unexpected(std::move(operations.error()));
            operations.emplace();
        }
        put_pending_first(*operations, pending);
        // The rows query got the raw request; this trim also covers the pending records added on
        // top, e.g. limit 0 keeps 1 and a limit above the maximum keeps the maximum.
        const std::size_t kept = std::clamp<std::uint32_t>(requested, 1, db::kMaxOperationListLimit);
        if (operations->size() > kept) operations->resize(kept);
        return std::move(*operations);
    });
}

std::expected<db::ManagedOperation, std::string> retry_managed_operation_persistence(const AppState& state,
                                                                                     std::string_view id) {
    return db::guarded([&]() -> std::expected<db::ManagedOperation, std::string> {
        // Lookup, store and removal all happen under one lock, so a second retry of the same id
        // finds no pending entry.
        auto connection = lock_for_store(*state.catalogue);
        const auto pending = find_pending(state, id);
        if (!pending) return text::fail(kNoPendingResultMessage);
        // On failure the entry stays registered and the poison stays set, so the retry can be
        // asked again.
        auto stored = ZV_TRY(db::finish_managed_operation(database(connection), id, (*pending)->outcome));
        PendingResultRegistry::instance().remove(id);
        connection.clear_poison();
        return stored;
    });
}

platform::IoResult<void> attach_operation_journal(const AppState& state, const std::optional<std::string>& operation_id,
                                                  const std::filesystem::path& journal) {
    using platform::IoError;
    using platform::IoErrorKind;
    // A command run outside an operation passes no id; this succeeds without touching the
    // catalogue.
    if (!operation_id) return {};
    // Exceptions become errors of kind other, so the caller always gets an I/O result and never an
    // exception.
    try {
        auto connection = state.catalogue->lock();
        // A poisoned lock is refused here rather than read through, as stores are.
        if (!connection) {
            return std::unexpected(IoError::own(IoErrorKind::other, std::string(runtime::kPoisonedLockMessage)));
        }
        auto attached =
            db::attach_operation_journal_path(database(*connection), *operation_id, platform::display_path(journal));
        if (!attached) return std::unexpected(IoError::own(IoErrorKind::other, std::move(attached.error())));
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(IoError::own(IoErrorKind::other, error.what()));
    }
}

core::JournalAttachment journal_attachment_of(const LongCommandContext& context) {
    // The closure copies the operation id but refers into the context's app state, so it is valid
    // only while that state lives, as in the blocking task that apply_checked_sort waits for.
    return [&state = context.app.state, id = context.operation_id](const std::filesystem::path& journal) {
        return attach_operation_journal(state, id, journal);
    };
}

}  // namespace zv::commands
