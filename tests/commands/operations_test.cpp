#include "operation_fixture.hpp"

#include "commands/operations.hpp"
#include "commands/pending_results.hpp"
#include "db/connection.hpp"
#include "json/record.hpp"
#include "runtime/latch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace zv::commands {
namespace {

using json::Value;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

using WorkOutcome = std::expected<Value, std::string>;

// A body whose blocking work gives `result`.
test::LongCommandBody giving(Value result) {
    // `result` is copied into the body and each run returns a copy of it, so the body can run more
    // than once.
    return [result](LongCommandCall& call) {
        return call.in_blocking_pool([&result]() -> WorkOutcome { return result; });
    };
}

// ends_ is declared after app_, so it listens on the application's bus from the start, before any
// operation can end.
class ManagedOperations : public ::testing::Test {
protected:
    std::expected<db::ManagedOperation, std::string> start(std::string_view request_id, std::string_view command,
                                                           Value arguments,
                                                           std::optional<std::string> project = std::nullopt) {
        return start_managed_operation(app_.context(), &test::find_long_command, request_id, command,
                                       std::move(arguments), std::move(project));
    }

    // Throws when the start is refused, so a test that expects success fails at once with the
    // refusal text.
    db::ManagedOperation started(std::string_view request_id, std::string_view command, Value arguments,
                                 std::optional<std::string> project = std::nullopt) {
        auto operation = start(request_id, command, std::move(arguments), std::move(project));
        if (!operation) throw std::runtime_error(operation.error());
        return *operation;
    }

    db::ManagedOperation got(std::string_view id) {
        auto operation = get_managed_operation(app_.state, id);
        if (!operation) throw std::runtime_error(operation.error());
        return *operation;
    }

    test::Application app_;
    test::OperationEnds ends_{app_.events};
};

TEST_F(ManagedOperations, OnlyLongCommandsWithObjectArgumentsStart) {
    // Command names must match exactly: a different letter case, a trailing space and an empty
    // name are all refused like an unknown command.
    for (const char* command : {"ping", "Run_backup", "run_backup ", ""}) {
        EXPECT_EQ(start("req", command, Value::object()).error(), "Commande longue non autorisée") << command;
    }
    // An array, a JSON string that looks like an object, and null are all refused, even with a
    // valid command name.
    for (const char* arguments : {"[]", R"("{}")", "null"}) {
        EXPECT_EQ(start("req", "run_backup", Value::parse(arguments)).error(),
                  "Les paramètres doivent être un objet JSON")
            << arguments;
    }
    // A refused start writes no row.
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "0");
}

// The road of every long command: recorded queued, running with its progress stored, then its
// result stored with its final status and announced.
TEST_F(ManagedOperations, ALongCommandRunsInTheBackgroundToItsStoredEnd) {
    // Compared byte for byte with the stored progress, which shows that the first emission is
    // stored as emitted.
    const std::string progress = R"({"done":1,"total":2,"currentName":"a.jpg"})";
    struct Seen {
        std::string operation_id;
        std::optional<std::string> project_id;
        std::string folder;
    } seen;
    // Records what the runner passes in (the operation id, the project and an argument) so that it
    // can be checked after the end.
    const test::ScopedBody body("find_duplicates", [&](LongCommandCall& call, const Value& arguments) {
        seen = {call.context().operation_id, call.context().project_id, arguments.at("folder").get<std::string>()};
        return call.in_blocking_pool([&]() -> WorkOutcome {
            // The emit result is ignored; what counts is that the emission happens while the
            // operation is running.
            static_cast<void>(call.context().app.events.emit_json_text("backup://progress", progress));
            return Value::parse(R"([{"files":["a","b"],"error":null}])");
        });
    });

    // The arguments carry their own projectId and a managedOperationId; the request's project "p1"
    // must win, and the id must not be passed on.
    const auto queued =
        started("req-1", "find_duplicates",
                Value::parse(R"({"folder":"/photos","projectId":"p2","managedOperationId":"x"})"), "p1");
    EXPECT_EQ(queued.status, "queued");
    EXPECT_EQ(queued.project_id, "p1");

    const auto end = ends_.wait_for_id(queued.id);
    EXPECT_EQ(end.name, "operation://finished");
    const auto stored = got(queued.id);
    // The finished event's payload is the stored row, serialised.
    EXPECT_EQ(end.payload, Value::parse(db::serialize_managed_operation(stored)));
    EXPECT_EQ(stored.status, "done");
    // The body gave "files" before "error", but the stored text has "error" first: the result is
    // written out again from the JSON value, not kept as the body's text.
    EXPECT_EQ(stored.summary_json, R"([{"error":null,"files":["a","b"]}])");
    EXPECT_EQ(stored.progress_json, progress) << "the first emission of a running operation is stored";
    EXPECT_EQ(stored.error_message, std::nullopt);
    EXPECT_FALSE(stored.persistence_error);

    EXPECT_EQ(seen.operation_id, queued.id);
    EXPECT_EQ(seen.project_id, "p1");
    EXPECT_EQ(seen.folder, "/photos");
    EXPECT_EQ(app_.quoted("SELECT parameters_json FROM operations"), R"('{"folder":"/photos","projectId":"p1"}')")
        << "the request's project replaces the front end's, and no operation id is passed on";
}

TEST_F(ManagedOperations, ASecondLongCommandWaitsForTheActiveOneToEnd) {
    // `working` tells the test that the work has begun; `release` holds the work until the other
    // starts have been tried.
    runtime::Latch working(1);
    runtime::Latch release(1);
    std::atomic<int> runs{0};
    const test::ScopedBody body("plan_album", [&](LongCommandCall& call) {
        ++runs;
        return call.in_blocking_pool([&]() -> WorkOutcome {
            working.count_down();
            release.wait();
            return Value::array();
        });
    });
    const auto active = started("req-1", "plan_album", Value::parse(R"({"folder":"/a"})"));
    // Waits so that the first operation is running, not only queued, before the second start.
    working.wait();

    // Another request id is refused and names the active operation.
    EXPECT_EQ(start("req-2", "plan_album", Value::parse(R"({"folder":"/b"})")).error(),
              "OPERATION_ALREADY_ACTIVE: une opération est déjà en cours (" + active.id + ")");
    // The same request id with an added managedOperationId, and the keys in another order, gives
    // back the active operation rather than a new one.
    const auto repeated = started("req-1", "plan_album", Value::parse(R"({"managedOperationId":"y","folder":"/a"})"));
    EXPECT_EQ(repeated.id, active.id) << "a request that differs only by an operation id is the same request";
    EXPECT_EQ(repeated.status, "running");

    release.count_down();
    EXPECT_EQ(ends_.wait_for_id(active.id).name, "operation://finished");
    EXPECT_EQ(got(active.id).status, "done") << "no second task ran for the repeated request";
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "1");
}

// A result that cannot be stored is never lost: it waits in memory, blocks every new long
// command, and is stored by a retry once the catalogue takes it again.
TEST_F(ManagedOperations, AResultThatCannotBeStoredWaitsForItsRetry) {
    const test::ScopedBody body("run_backup", giving(Value::parse(R"({"copied":1,"failed":0})")));
    // Aborts every update that sets a final status, so the run completes but its row stays
    // 'running'.
    app_.exec(R"sql(
        CREATE TRIGGER refuse_end BEFORE UPDATE OF status ON operations
        WHEN NEW.status IN ('done','partial','error') BEGIN SELECT RAISE(ABORT,'stockage refusé'); END;
    )sql");
    const Value arguments = Value::parse(R"({"source":"/card","destinations":["/d"]})");
    const auto operation = started("req-1", "run_backup", arguments, "p1");

    const auto end = ends_.wait_for_id(operation.id);
    EXPECT_EQ(end.name, "operation://persistence-error");
    // The persistence-error payload holds only the id and the storage error.
    EXPECT_EQ(end.payload, (Value{{"id", operation.id}, {"error", "stockage refusé"}}));

    // got() returns the record kept in memory: status error with the summary and an explanation,
    // while the row itself still reads 'running'.
    const auto pending = got(operation.id);
    EXPECT_TRUE(pending.persistence_error);
    EXPECT_EQ(pending.status, "error");
    EXPECT_EQ(pending.summary_json, R"({"copied":1,"failed":0})");
    EXPECT_EQ(pending.error_message,
              "Traitement terminé mais résultat non enregistré : stockage refusé. Ne fermez pas l'application ; "
              "réessayez uniquement l'enregistrement.");
    EXPECT_TRUE(pending.finished_at.has_value());
    EXPECT_EQ(app_.quoted("SELECT status FROM operations"), "'running'");

    // The list shows the pending record in place of its row, without the summary.
    const auto listed = list_managed_operations(app_.state, std::nullopt);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u) << "the pending record replaces its row";
    EXPECT_TRUE(listed->front().persistence_error);
    EXPECT_EQ(listed->front().summary_json, std::nullopt);

    const std::string blocked = "OPERATION_PERSISTENCE_PENDING: résultat non enregistré (" + operation.id +
                                "). Réessayer son enregistrement dans le centre des opérations avant tout nouveau "
                                "traitement.";
    // While a result is pending, every start is refused, including a repeat of the same request.
    EXPECT_EQ(start("req-2", "run_backup", arguments, "p1").error(), blocked);
    EXPECT_EQ(start("req-1", "run_backup", arguments, "p1").error(), blocked) << "also a repeated request";

    // While the trigger exists, a retry fails with the storage error and the pending record stays.
    EXPECT_EQ(retry_managed_operation_persistence(app_.state, operation.id).error(), "stockage refusé");
    EXPECT_TRUE(got(operation.id).persistence_error) << "a failed retry keeps the result";

    app_.exec("DROP TRIGGER refuse_end");
    // Once the trigger is dropped, the retry stores the final status and removes the pending
    // record, so a second retry finds nothing pending.
    const auto stored = retry_managed_operation_persistence(app_.state, operation.id);
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_FALSE(stored->persistence_error);
    EXPECT_EQ(stored->status, "done");
    EXPECT_EQ(stored->summary_json, R"({"copied":1,"failed":0})");
    EXPECT_EQ(stored->error_message, std::nullopt);
    EXPECT_EQ(got(operation.id), *stored);
    EXPECT_EQ(retry_managed_operation_persistence(app_.state, operation.id).error(),
              "Aucun résultat en attente d'enregistrement pour cette opération");
    // Only the first end event is ever recorded; retries announce nothing.
    EXPECT_EQ(ends_.entries().size(), 1u) << "a retry announces nothing";

    // With nothing pending, new starts are accepted again.
    const auto next = started("req-2", "run_backup", arguments, "p1");
    EXPECT_EQ(ends_.wait_for_id(next.id).name, "operation://finished");
}

TEST_F(ManagedOperations, AFailedCommandWhoseErrorCannotBeStoredKeepsBothTexts) {
    // An empty body makes the command fail as unavailable, and the trigger then refuses to store
    // that error.
    const test::ScopedBody no_body("gallery_report", test::LongCommandBody{});
    app_.exec(R"sql(
        CREATE TRIGGER refuse_end BEFORE UPDATE OF status ON operations
        WHEN NEW.status='error' BEGIN SELECT RAISE(ABORT,'disque plein'); END;
    )sql");
    const auto operation = started("req-1", "gallery_report", Value::parse(R"({"folder":"/g"})"));
    EXPECT_EQ(ends_.wait_for_id(operation.id).name, "operation://persistence-error");
    // The in-memory message is the storage explanation followed by the command's own error.
    EXPECT_EQ(got(operation.id).error_message,
              "Traitement terminé mais résultat non enregistré : disque plein. Ne fermez pas l'application ; "
              "réessayez uniquement l'enregistrement. Erreur du traitement : Commande longue non disponible : "
              "gallery_report");

    app_.exec("DROP TRIGGER refuse_end");
    const auto stored = retry_managed_operation_persistence(app_.state, operation.id);
    ASSERT_TRUE(stored.has_value()) << stored.error();
    // Once stored, only the command's own error remains.
    EXPECT_EQ(stored->error_message, "Commande longue non disponible : gallery_report")
        << "the store keeps the command's own error, not the in-memory explanation";
}

// A command that fails while it holds the catalogue lock poisons it and may leave a transaction
// open; its operation still ends as an error, its half-written changes are rolled back, and the
// catalogue serves the next commands.
TEST_F(ManagedOperations, ACommandThatFailsAbnormallyEndsItsOperationAsAnError) {
    // Two ways to fail: throwing inside the blocking work while the lock is held with a
    // transaction open, and throwing on the runner's own task; the second message carries an extra
    // prefix.
    const struct {
        const char* what;
        test::LongCommandBody body;
        const char* message;
    } cases[] = {
        {"in its blocking work, holding the lock inside a transaction",
         [](LongCommandCall& call) {
             return call.in_blocking_pool([&call]() -> WorkOutcome {
                 // lock() does not ignore poison, so it fails if an earlier case left the lock
                 // poisoned.
                 auto connection = call.context().app.state.catalogue->lock();
                 if (!connection) return std::unexpected(std::string(connection.error().message()));
                 // The result is ignored: BEGIN leaves a transaction open with the uncommitted
                 // "p3" project inside it.
                 static_cast<void>(
                     db::execute_batch(database(*connection),
                                       "BEGIN; INSERT INTO projects(id,name,created_at,updated_at,status) "
                                       "VALUES('p3','x','t','t','active')"));
                 throw std::runtime_error("boom");
             });
         },
         R"(task [0-9]+ panicked with message "boom")"},
        {"on the runner's task",
         [](LongCommandCall&) -> db::OperationOutcome { throw std::runtime_error("état incohérent"); },
         R"(Opération interrompue par une erreur interne : task [0-9]+ panicked with message "état incohérent")"},
    };
    // Each case gets its own request id.
    int request = 0;
    for (const auto& c : cases) {
        const test::ScopedBody body("verify_gallery", c.body);
        const auto operation =
            started("req-" + std::to_string(++request), "verify_gallery", Value::parse(R"({"folder":"/g"})"));
        // The end is "finished", not a persistence error: the error status could be stored despite
        // the failure.
        EXPECT_EQ(ends_.wait_for_id(operation.id).name, "operation://finished") << c.what;
        const auto stored = got(operation.id);
        EXPECT_EQ(stored.status, "error") << c.what;
        EXPECT_THAT(stored.error_message.value_or(""), MatchesRegex(c.message)) << c.what;
        // The lock is no longer poisoned, and the count of "p3" after the loop shows that the open
        // transaction was rolled back.
        EXPECT_FALSE(app_.state.catalogue->is_poisoned()) << c.what;
    }
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM projects WHERE id='p3'"), "0");
}

TEST_F(ManagedOperations, APoisonedLockRefusesReadersButNotTheList) {
    const auto operation = started("req-1", "plan_web_optimize", Value::object());
    ASSERT_EQ(ends_.wait_for_id(operation.id).name, "operation://finished");
    // Poisoned only after the operation has ended, so only the readers that come after are
    // affected.
    test::poison(*app_.state.catalogue);

    const std::string poisoned = "poisoned lock: another task failed inside";
    // Reading an operation and starting one both fail with the poison text.
    EXPECT_EQ(get_managed_operation(app_.state, operation.id).error(), poisoned);
    EXPECT_EQ(start("req-2", "plan_web_optimize", Value::object()).error(), poisoned);
    const auto attached = attach_operation_journal(app_.state, operation.id, app_.dir / "journal.jsonl");
    ASSERT_FALSE(attached.has_value());
    EXPECT_EQ(attached.error().kind(), platform::IoErrorKind::other);
    EXPECT_EQ(platform::error_text(attached.error()), poisoned);
    // Without an operation id, attaching succeeds without taking the lock.
    EXPECT_TRUE(attach_operation_journal(app_.state, std::nullopt, app_.dir / "journal.jsonl").has_value())
        << "without an operation nothing is attached and the lock is not taken";

    // Listing still works on the poisoned lock.
    const auto listed = list_managed_operations(app_.state, std::nullopt);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, operation.id);
    EXPECT_TRUE(app_.state.catalogue->is_poisoned()) << "reading does not clear the poison";
}

TEST_F(ManagedOperations, AnOperationThatEndedBeforeItsTaskStartsStaysPending) {
    std::atomic<int> runs{0};
    const test::ScopedBody body("plan_album", [&](LongCommandCall&) -> db::OperationOutcome {
        ++runs;
        return Value::array();
    });
    db::ManagedOperation operation;
    {
        // The record is created and finished directly in the database, so it is already final when
        // the runner gets it.
        auto connection = app_.state.catalogue->lock();
        operation =
            db::create_managed_operation(database(*connection), "req-1", "plan_album", Value::object(), std::nullopt)
                .value()
                .operation;
        ASSERT_TRUE(db::finish_managed_operation(database(*connection), operation.id, Value::array()).has_value());
    }

    // Calls the runner directly with the finished record instead of starting through
    // start_managed_operation.
    run_managed_operation(
        OperationStart{app_.context(), test::find_long_command("plan_album"), operation, Value::object()});

    EXPECT_EQ(runs.load(), 0) << "the runner never starts";
    const auto end = ends_.wait_for_id(operation.id);
    // The runner cannot mark the operation as running, so it ends with a persistence error and the
    // command's body is never called.
    EXPECT_EQ(end.payload["error"], "Opération déjà terminée ou introuvable");
    EXPECT_EQ(got(operation.id).error_message,
              "Traitement terminé mais résultat non enregistré : Opération déjà terminée ou introuvable. Ne fermez "
              "pas l'application ; réessayez uniquement l'enregistrement. Erreur du traitement : Cette opération ne "
              "peut pas être démarrée");
    // A retry cannot store a result for a finished operation either.
    EXPECT_EQ(retry_managed_operation_persistence(app_.state, operation.id).error(),
              "Opération déjà terminée ou introuvable");
    // The registry is process-wide; the record is removed so that later tests do not see it.
    PendingResultRegistry::instance().remove(operation.id);
}

// Puts records straight into the process-wide registry and removes them when each test ends.
class OperationList : public ManagedOperations {
protected:
    // Each record is tied to a catalogue lock; only the records of the application's own lock are
    // listed.
    void keep_pending(const std::string& id, const std::shared_ptr<CatalogueLock>& catalogue) {
        db::ManagedOperation record{.id = id,
                                    .command = "run_backup",
                                    .status = "error",
                                    .project_id = std::nullopt,
                                    .started_at = "2024-01-01T10:00:00+01:00",
                                    .finished_at = "2024-01-01T10:05:00+01:00",
                                    .progress_json = std::nullopt,
                                    .summary_json = "{}",
                                    .error_message = "non enregistré",
                                    .persistence_error = true};
        PendingResultRegistry::instance().insert(
            id, std::make_shared<const PendingResult>(PendingResult{record, Value::object(), catalogue}));
        kept_.push_back(id);
    }

    // Also checks that no listed operation carries a summary.
    std::vector<std::string> listed_ids(std::optional<std::uint32_t> limit) {
        auto listed = list_managed_operations(app_.state, limit);
        if (!listed) throw std::runtime_error(listed.error());
        std::vector<std::string> ids;
        for (const auto& operation : *listed) {
            EXPECT_EQ(operation.summary_json, std::nullopt);
            ids.push_back(operation.id);
        }
        return ids;
    }

    ~OperationList() override {
        for (const auto& id : kept_) PendingResultRegistry::instance().remove(id);
    }

    std::vector<std::string> kept_;
};

TEST_F(OperationList, PendingRecordsComeFirstThenActiveThenRecentRows) {
    // row-3 is running but older than the others; row-1 will also have a pending record.
    app_.exec(R"sql(
        INSERT INTO operations(id,module_name,operation_type,status,started_at,request_id,parameters_json)
        VALUES ('row-1','m','plan_album','done','2024-01-01T10:00:00+01:00','r1','{}'),
               ('row-2','m','plan_album','done','2024-01-02T10:00:00+01:00','r2','{}'),
               ('row-3','m','plan_album','running','2023-01-01T10:00:00+01:00','r3','{}');
    )sql");
    keep_pending("pending-a", app_.state.catalogue);
    keep_pending("pending-b", app_.state.catalogue);
    keep_pending("row-1", app_.state.catalogue);
    // A record for another catalogue lock must stay hidden from this application.
    keep_pending("elsewhere", std::make_shared<CatalogueLock>());

    // Pending records come first (row-1, pending-b, pending-a), then the running row-3 despite its
    // older start, then row-2; row-1 is not listed a second time from its row.
    EXPECT_EQ(listed_ids(std::nullopt),
              (std::vector<std::string>{"row-1", "pending-b", "pending-a", "row-3", "row-2"}));
    EXPECT_EQ(listed_ids(2), (std::vector<std::string>{"row-1", "pending-b"}));
    // A limit of 0 gives one item, as if the limit were 1.
    EXPECT_EQ(listed_ids(0), (std::vector<std::string>{"row-1"}));
    EXPECT_TRUE(got("row-1").persistence_error) << "the pending record wins over its row";
    EXPECT_EQ(get_managed_operation(app_.state, "elsewhere").error(), "Query returned no rows")
        << "another application's results, or results of a catalogue that is gone, are not seen";
}

TEST_F(OperationList, WithoutLimitFiftyOperationsAreListed) {
    // Sixty rows: row-01 to row-59 start at seconds 1 to 59 of 10:00, and row-60 starts at
    // 10:01:00, so it is the newest.
    app_.exec(R"sql(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 60)
        INSERT INTO operations(id,module_name,operation_type,status,started_at,request_id,parameters_json)
        SELECT printf('row-%02d',i),'m','plan_album','done',printf('2024-01-01T10:%02d:%02d+01:00',i/60,i%60),
               printf('r%d',i),'{}' FROM n;
    )sql");
    const auto ids = listed_ids(std::nullopt);
    // Without a limit, fifty are listed, newest first: row-60, then row-59 down to row-11.
    ASSERT_EQ(ids.size(), 50u);
    EXPECT_EQ(ids.front(), "row-60");
    EXPECT_EQ(ids.back(), "row-11");
    // A limit of 500 lists all sixty rows.
    EXPECT_EQ(listed_ids(500).size(), 60u);
}

TEST_F(OperationList, AFailedQueryStillListsThePendingRecords) {
    // The renamed table makes the list query fail.
    app_.exec("ALTER TABLE operations RENAME TO operations_elsewhere");
    EXPECT_EQ(list_managed_operations(app_.state, std::nullopt).error(), "no such table: operations");
    // With a pending record, the failed query still gives a list holding that record.
    keep_pending("pending-a", app_.state.catalogue);
    EXPECT_EQ(listed_ids(std::nullopt), std::vector<std::string>{"pending-a"});
}

TEST_F(ManagedOperations, AJournalIsAttachedToTheRunningOperationOnly) {
    runtime::Latch working(1);
    runtime::Latch release(1);
    // Written on the worker thread; reading it after working.wait() is ordered by the latch.
    platform::IoResult<void> attached;
    const test::ScopedBody body("apply_media_sort", [&](LongCommandCall& call) {
        return call.in_blocking_pool([&]() -> WorkOutcome {
            attached = attach_operation_journal(call.context().app.state, call.context().operation_id,
                                                app_.dir / "tri" / "journal.jsonl");
            working.count_down();
            release.wait();
            return Value::object();
        });
    });
    const auto operation = started("req-1", "apply_media_sort", Value::parse(R"({"planId":"p","mode":"move"})"));
    working.wait();
    EXPECT_TRUE(attached.has_value());
    release.count_down();
    ASSERT_EQ(ends_.wait_for_id(operation.id).name, "operation://finished");
    // The journal path is stored on the operation's row.
    EXPECT_EQ(app_.quoted("SELECT log_path FROM operations"),
              "'" + (app_.dir / "tri" / "journal.jsonl").string() + "'");

    // Once the operation has ended, attaching a journal to it is refused.
    const auto refused = attach_operation_journal(app_.state, operation.id, app_.dir / "autre.jsonl");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(platform::error_text(refused.error()),
              "Journal non rattaché à une opération active : aucun déplacement autorisé");
}

}  // namespace
}  // namespace zv::commands
