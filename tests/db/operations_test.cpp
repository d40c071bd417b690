/*
 * Checks the catalogue's managed-operation store against a real SQLite file, migrated in a
 * temporary directory. The fixture creates operations through create_managed_operation and moves
 * them with mark_operation_running, progress updates, module journals and
 * finish_managed_operation. It then reads raw columns back as quote() text to see what was stored.
 * The tests pin the lifecycle from queued to running to an ended status, the rule that one request
 * id belongs to one request, the single active operation, size limits, and which rows count as
 * managed (those with a request id). final_status_of and serialize_managed_operation are checked
 * as plain functions without the fixture.
 */
#include "catalogue_fixture.hpp"

#include "db/migrations.hpp"
#include "db/operations.hpp"
#include "runtime/clock.hpp"
#include "runtime/timestamp.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zv::db {
namespace {

using json::Value;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A catalogue file made by the migration, with two projects, as the application opens it.
class OperationStore : public ::testing::Test {
protected:
    // Setup throws if migration fails, so the test stops there. It then inserts only projects p1
    // and p2, which lets project foreign keys succeed for those two ids; any other id, such as
    // 'ghost', has no match.
    OperationStore() : db_(test::open_catalogue_file(dir_ / "zorvell.db")) {
        if (auto migrated = migrate_catalogue(*db_, dir_ / "zorvell.db"); !migrated) {
            throw std::runtime_error(migrated.error());
        }
        test::exec(*db_, R"sql(
            INSERT INTO projects(id,name,created_at,updated_at,status) VALUES
                ('p1','Mariage A','2024-01-01T10:00:00+01:00','2024-01-01T10:00:00+01:00','active'),
                ('p2','Mariage B','2024-01-02T10:00:00+01:00','2024-01-02T10:00:00+01:00','active');
        )sql");
    }

    sqlite3& db() { return *db_; }

    // Throws on a refusal, so a test using this helper expects acceptance. The returned created
    // flag tells a fresh insert (true) from a replayed request (false).
    CreatedOperation create(std::string_view request_id, std::string_view command, const Value& arguments,
                            const std::optional<std::string>& project = std::nullopt) {
        auto created = create_managed_operation(*db_, request_id, command, arguments, project);
        if (!created) throw std::runtime_error(created.error());
        return *created;
    }

    // Returns the error text, or the word "accepted" when the request goes through. A wrongly
    // accepted request then shows up as a mismatch against the expected message.
    std::string refusal(std::string_view request_id, std::string_view command, const Value& arguments,
                        const std::optional<std::string>& project = std::nullopt) {
        auto created = create_managed_operation(*db_, request_id, command, arguments, project);
        return created ? std::string("accepted") : created.error();
    }

    // The operation's column as SQLite's quote() writes it ('text' or NULL).
    std::string column(std::string_view id, const std::string& name) {
        // Ids are compared in quoted form: id o1 matches a dumped row whose first cell is 'o1'.
        // Throws when no row matches.
        for (const auto& row : test::dump_rows(*db_, "operations", {"id", name})) {
            if (row[0] == "'" + std::string(id) + "'") return row[1];
        }
        throw std::runtime_error("no operation " + std::string(id));
    }

    // The outcome is either a result Value (success) or std::unexpected holding the error text.
    // The helper throws if the store refuses to finish the operation.
    ManagedOperation finished(std::string_view id, const OperationOutcome& outcome) {
        auto stored = finish_managed_operation(*db_, id, outcome);
        if (!stored) throw std::runtime_error(stored.error());
        return *stored;
    }

    // Members are built in declaration order, so dir_ exists before db_'s initializer opens a file
    // inside it.
    zv::test::TempDir dir_;
    Connection db_;
};

// Replaying a request with the same command, project and arguments gives back the stored operation
// with created false. This holds whether the operation is queued, running or done, and the row
// count stays at 1.
TEST_F(OperationStore, TheSameRequestGivesTheRecordedOperationWhateverItsStatus) {
    const auto first = create("req-1", "run_backup", Value::parse(R"({"source":"/card","destinations":["/a"]})"), "p1");
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.operation.status, "queued");
    EXPECT_EQ(column(first.operation.id, "module_name"), "'run_backup'");
    // Arguments are stored as compact JSON with sorted keys. {"source":…,"destinations":…} becomes
    // {"destinations":["/a"],"source":"/card"}, so a replay with the keys in another order still
    // matches.
    EXPECT_EQ(column(first.operation.id, "parameters_json"), R"('{"destinations":["/a"],"source":"/card"}')");

    const Value same_in_other_order = Value::parse(R"({"destinations":["/a"],"source":"/card"})");
    const auto again = create("req-1", "run_backup", same_in_other_order, "p1");
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.operation, first.operation);

    // Once the operation is running, its own request is not refused by the one-active-operation
    // rule.
    ASSERT_TRUE(mark_operation_running(db(), first.operation.id).has_value());
    EXPECT_EQ(create("req-1", "run_backup", same_in_other_order, "p1").operation.status, "running")
        << "repeating the running operation's own request gives it back instead of refusing it";
    // An empty object result carries no problem marker, so the operation ends as done.
    finished(first.operation.id, Value::object());
    EXPECT_EQ(create("req-1", "run_backup", same_in_other_order, "p1").operation.status, "done");
    EXPECT_EQ(test::count_rows(db(), "operations"), 1);
}

// The first operation is finished, so the active rule cannot cause these refusals. Each case
// changes one part of the request, and every such change is refused as a reused id.
TEST_F(OperationStore, ARequestIdOfAnotherRequestIsRefused) {
    const auto first = create("req-1", "scan_media_folder", Value::parse(R"({"folder":"/f","n":1})"), "p1");
    finished(first.operation.id, Value::object());

    struct Case {
        const char* what;
        const char* command;
        const char* arguments;
        std::optional<std::string> project;
    };
    // 1, 1.0 and 1e0 are treated as different, so the comparison keeps the number's written form
    // rather than its numeric value.
    const Case cases[] = {
        {"other arguments", "scan_media_folder", R"({"folder":"/g","n":1})", "p1"},
        {"a fraction is not a whole number", "scan_media_folder", R"({"folder":"/f","n":1.0})", "p1"},
        {"an exponent is not a whole number", "scan_media_folder", R"({"folder":"/f","n":1e0})", "p1"},
        {"an extra key", "scan_media_folder", R"({"folder":"/f","n":1,"x":null})", "p1"},
        {"another command", "find_duplicates", R"({"folder":"/f","n":1})", "p1"},
        {"another project", "scan_media_folder", R"({"folder":"/f","n":1})", "p2"},
        {"no project", "scan_media_folder", R"({"folder":"/f","n":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal("req-1", c.command, Value::parse(c.arguments), c.project),
                  "REQUEST_ID_REUSED: cet identifiant appartient à une autre demande")
            << c.what;
    }
    // None of the refusals inserted a row.
    EXPECT_EQ(test::count_rows(db(), "operations"), 1);
}

// Any queued or running operation blocks a new request, and the message names the active id. After
// that operation ends, even with an error, a new request is accepted.
TEST_F(OperationStore, OnlyOneOperationIsQueuedOrRunning) {
    const auto active = create("req-1", "find_duplicates", Value::parse(R"({"folder":"/f"})"));
    const std::string already_active =
        "OPERATION_ALREADY_ACTIVE: une opération est déjà en cours (" + active.operation.id + ")";
    EXPECT_EQ(refusal("req-2", "find_duplicates", Value::parse(R"({"folder":"/g"})")), already_active);
    ASSERT_TRUE(mark_operation_running(db(), active.operation.id).has_value());
    EXPECT_EQ(refusal("req-2", "find_duplicates", Value::parse(R"({"folder":"/g"})")), already_active);

    finished(active.operation.id, std::unexpected(std::string("échec")));
    EXPECT_TRUE(create("req-2", "find_duplicates", Value::parse(R"({"folder":"/g"})")).created);
    // sqlite3_get_autocommit returns nonzero only when no transaction is open, after the refusals
    // as well as the success.
    EXPECT_EQ(sqlite3_get_autocommit(&db()), 1) << "every path leaves the immediate transaction";
}

TEST_F(OperationStore, MalformedRequestsAreRefused) {
    const Value arguments = Value::object();
    // A 128-byte request id is the longest accepted.
    EXPECT_TRUE(create(std::string(128, 'r'), "plan_album", arguments).created);
    // The second create replays the first request and gets the queued operation back. Finishing it
    // keeps it from blocking the later creates as the active operation.
    finished(create(std::string(128, 'r'), "plan_album", arguments).operation.id, Value::object());

    struct Case {
        const char* what;
        std::string request_id;
        std::string command;
        Value arguments;
    };
    // Refused cases: an id one byte over the limit; an empty id; an id that is only whitespace,
    // including U+3000 and U+00A0; an empty command; and arguments that are not a JSON object. All
    // give the same generic message.
    const Case cases[] = {
        {"request id of 129 bytes", std::string(129, 'r'), "plan_album", arguments},
        {"empty request id", "", "plan_album", arguments},
        {"blank request id", " \t\n", "plan_album", arguments},
        {"request id of Unicode spaces", "\u3000\u00a0", "plan_album", arguments},
        {"empty command", "req", "", arguments},
        {"arguments in a list", "req", "plan_album", Value::array()},
        {"arguments as a text", "req", "plan_album", Value("{}")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.request_id, c.command, c.arguments), "Requête d'opération invalide") << c.what;
    }
    // Leading and trailing spaces do not make the id blank. The two rows are the 128-byte request
    // and this one.
    EXPECT_TRUE(create(" req ", "plan_album", arguments).created) << "a request id is kept untrimmed";
    EXPECT_EQ(test::count_rows(db(), "operations"), 2);
}

// The limit is on the compact JSON text: {"x":"…"} adds 8 bytes to the text of the value.
TEST_F(OperationStore, ArgumentsAreLimitedTo64MiBOfJsonText) {
    // 64 MiB = 67,108,864 bytes. too_large holds 67,108,857 'a', which with the 8 wrapper bytes
    // makes 67,108,865, one byte over; at_limit comes out to exactly 67,108,864.
    constexpr std::size_t limit = 64u * 1024u * 1024u;
    const Value too_large = {{"x", std::string(limit - 8 + 1, 'a')}};
    EXPECT_EQ(refusal("big", "plan_album", too_large), "Paramètres trop volumineux (maximum 64 Mio)");
    // The oversized request left no row.
    EXPECT_EQ(test::count_rows(db(), "operations"), 0);

    const Value at_limit = {{"x", std::string(limit - 8, 'a')}};
    EXPECT_TRUE(create("big", "plan_album", at_limit).created);
}

// The source key decides when present: a non-text source gives NULL even when folder is text.
// Folder is used only when source is absent, and only if it is text.
TEST_F(OperationStore, TheSourceRootIsTheSourceElseTheFolderTextArgument) {
    const struct {
        const char* arguments;
        const char* source_root;
    } cases[] = {
        {R"({"source":"/card","folder":"/f"})", "'/card'"},
        {R"({"source":12,"folder":"/f"})", "NULL"},
        {R"({"folder":"/f"})", "'/f'"},
        {R"({"folder":["/f"]})", "NULL"},
        {R"({"dest":"/d"})", "NULL"},
    };
    // The counter gives distinct ids req-1 to req-5, so each create is a fresh request. Finishing
    // each operation keeps the next create from being refused as active.
    int request = 0;
    for (const auto& c : cases) {
        const auto created = create("req-" + std::to_string(++request), "plan_album", Value::parse(c.arguments));
        EXPECT_EQ(column(created.operation.id, "source_root"), c.source_root) << c.arguments;
        finished(created.operation.id, Value::object());
    }
}

// The store passes SQLite's foreign key message through unchanged. The failed insert leaves no row
// and no open transaction.
TEST_F(OperationStore, AProjectThatDoesNotExistFailsTheInsertAndLeavesNoRow) {
    EXPECT_EQ(refusal("req", "plan_album", Value::object(), "ghost"), "FOREIGN KEY constraint failed");
    EXPECT_EQ(test::count_rows(db(), "operations"), 0);
    EXPECT_EQ(sqlite3_get_autocommit(&db()), 1);
}

// Starting an operation a second time, or one that does not exist, is refused with the same
// message.
TEST_F(OperationStore, AnOperationStartsOnceAndOnlyFromQueued) {
    const auto created = create("req", "plan_album", Value::object());
    EXPECT_TRUE(mark_operation_running(db(), created.operation.id).has_value());
    const auto again = mark_operation_running(db(), created.operation.id);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Cette opération ne peut pas être démarrée");
    EXPECT_EQ(mark_operation_running(db(), "unknown").error(), "Cette opération ne peut pas être démarrée");
}

// A module journal recorded while running sets the summary and module_name. Ending with an error
// keeps that summary and adds the error text, while command stays the requested one.
TEST_F(OperationStore, AnErrorKeepsTheModuleSummaryAndAResultReplacesIt) {
    const auto failing = create("req-1", "run_backup", Value::object(), "p1");
    ASSERT_TRUE(mark_operation_running(db(), failing.operation.id).has_value());
    ASSERT_TRUE(record_module_journal(db(), {.operation_id = failing.operation.id,
                                             .project_id = "p1",
                                             .module_name = "secure_card_backup",
                                             .operation_type = "backup",
                                             .status = "partial",
                                             .summary_json = R"({"copied":3})",
                                             .journal_path = std::nullopt})
                    .has_value());
    const auto failed = finished(failing.operation.id, std::unexpected(std::string("Disque plein")));
    EXPECT_EQ(failed.status, "error");
    EXPECT_EQ(failed.summary_json, R"({"copied":3})");
    EXPECT_EQ(failed.error_message, "Disque plein");
    EXPECT_TRUE(failed.finished_at.has_value());
    EXPECT_EQ(column(failed.id, "module_name"), "'secure_card_backup'");
    EXPECT_EQ(failed.command, "run_backup") << "the operation type never changes";

    // An operation that has ended cannot be finished again.
    const auto again = finish_managed_operation(db(), failed.id, Value::object());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Opération déjà terminée ou introuvable");

    const auto queued = create("req-2", "plan_album", Value::object());
    // A queued operation can be finished directly. "failed":2 makes it partial, and the stored
    // summary has sorted keys with é kept as UTF-8 rather than escaped.
    const auto done = finished(queued.operation.id, Value::parse(R"({"failed":2,"b":[1.5,"é"]})"));
    EXPECT_EQ(done.status, "partial") << "a queued operation may end at once";
    EXPECT_EQ(done.summary_json, R"({"b":[1.5,"é"],"failed":2})");
    EXPECT_EQ(done.error_message, std::nullopt);
}

// Rules shown by the cases. For an array result, an object element with ok exactly false or a
// non-null error makes it partial; other elements are ignored. For an object result, partial comes
// from: failed as a positive integer; any storageChecks array entry with status "blocked";
// inventoryComplete or complete exactly false; a non-null journalError; incompleteJournal true; an
// items entry with a non-null error; or a results entry with ok false. A top-level ok, and scalar
// results, leave it done.
TEST(FinalStatus, AResultThatShowsAProblemIsPartial) {
    const struct {
        const char* result;
        const char* status;
    } cases[] = {
        {"[]", "done"},
        {R"([{"ok":true,"error":null},{"ok":true}])", "done"},
        {R"([{"ok":false}])", "partial"},
        {R"([{"error":"illisible"}])", "partial"},
        {R"([{"error":0}])", "partial"},
        {R"([{"ok":"false"},1,"x",null])", "done"},
        {R"({"failed":0})", "done"},
        {R"({"failed":2})", "partial"},
        {R"({"failed":-1})", "done"},
        {R"({"failed":1.5})", "done"},
        {R"({"failed":"3"})", "done"},
        {R"({"storageChecks":[{"status":"ready"},{"status":"blocked"}]})", "partial"},
        {R"({"storageChecks":[{"status":"warning"}]})", "done"},
        {R"({"storageChecks":{"status":"blocked"}})", "done"},
        {R"({"inventoryComplete":false})", "partial"},
        {R"({"inventoryComplete":true,"complete":true})", "done"},
        {R"({"complete":false})", "partial"},
        {R"({"complete":0})", "done"},
        {R"({"journalError":null})", "done"},
        {R"({"journalError":"écriture impossible"})", "partial"},
        {R"({"incompleteJournal":true})", "partial"},
        {R"({"incompleteJournal":false})", "done"},
        {R"({"items":[{"error":null},{"error":"x"}]})", "partial"},
        {R"({"items":[{"error":null}]})", "done"},
        {R"({"results":[]})", "done"},
        {R"({"results":[{"ok":true},{"ok":false}]})", "partial"},
        {R"({"results":[{"error":"x"}]})", "done"},
        {R"({"errors":[{"code":"COPY_FAILED"}],"ok":false})", "done"},
        {R"("texte")", "done"},
        {"null", "done"},
        {"7", "done"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(final_status_of(Value::parse(c.result)), c.status) << c.result;
    }
    // An integer count built in code, not parsed, also makes the result partial.
    EXPECT_EQ(final_status_of(Value{{"failed", 1}}), "partial") << "a signed count built in code counts too";
}

// A progress update on a queued operation returns success but stores nothing.
TEST_F(OperationStore, ProgressIsStoredAsReceivedOnARunningOperationOnly) {
    const auto created = create("req", "plan_album", Value::object());
    const std::string payload = R"({"total":2, "done":1,"currentName":"a.jpg"} )";
    ASSERT_TRUE(update_operation_progress(db(), created.operation.id, payload).has_value());
    EXPECT_EQ(column(created.operation.id, "progress_json"), "NULL") << "not running yet: nothing changes";

    ASSERT_TRUE(mark_operation_running(db(), created.operation.id).has_value());
    ASSERT_TRUE(update_operation_progress(db(), created.operation.id, payload).has_value());
    // The payload is kept byte for byte, spaces included, rather than re-serialized.
    EXPECT_EQ(load_managed_operation(db(), created.operation.id)->progress_json, payload);

    // Two quotes plus 65,534 'a' make 65,536 bytes, which is accepted; one more byte is refused.
    const std::string at_limit = "\"" + std::string(65'534, 'a') + "\"";
    EXPECT_TRUE(update_operation_progress(db(), created.operation.id, at_limit).has_value());
    EXPECT_EQ(load_managed_operation(db(), created.operation.id)->progress_json, at_limit);
    EXPECT_EQ(update_operation_progress(db(), created.operation.id, at_limit + " ").error(),
              "Progression trop volumineuse");

    // Text that is not JSON is refused with the parser's message, which includes a position. The
    // stored progress stays as before.
    const auto not_json = update_operation_progress(db(), created.operation.id, R"({"done":1} x)");
    ASSERT_FALSE(not_json.has_value());
    EXPECT_THAT(not_json.error(), HasSubstr(" at line 1 column"));
    EXPECT_EQ(load_managed_operation(db(), created.operation.id)->progress_json, at_limit);
}

TEST_F(OperationStore, TheListGivesActiveOperationsThenTheMostRecentEndedOnes) {
    // Seeds ended-001 to ended-101 with started_at at i/60 minutes and i%60 seconds (i=101 gives
    // 10:01:41), so ended-101 is the most recent. It also adds a later row with no request id.
    test::exec(db(), R"sql(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 101)
        INSERT INTO operations(id,module_name,operation_type,status,started_at,request_id,parameters_json,summary_json)
        SELECT printf('ended-%03d',i),'plan_album','plan_album','done',
               printf('2024-01-01T10:%02d:%02d+01:00',i/60,i%60),printf('r%d',i),'{}','{"kept":true}' FROM n;
        INSERT INTO operations(id,module_name,operation_type,status,started_at,finished_at)
        VALUES('direct','wedding_project_generator','create_structure','done','2030-01-01T00:00:00+01:00',
               '2030-01-01T00:00:00+01:00');
    )sql");
    const auto active = create("active", "plan_album", Value::object());

    // A limit of 0 still gives the active operation plus one ended one.
    const auto one = list_managed_operation_rows(db(), 0);
    ASSERT_TRUE(one.has_value()) << one.error();
    ASSERT_EQ(one->size(), 2u);
    EXPECT_EQ((*one)[0].id, active.operation.id);
    EXPECT_EQ((*one)[1].id, "ended-101") << "the most recent ended operation";

    // A limit of 500 is capped at 100 ended operations: ended-101 down to ended-002, with the
    // oldest left out.
    const auto capped = list_managed_operation_rows(db(), 500);
    ASSERT_TRUE(capped.has_value());
    ASSERT_EQ(capped->size(), 101u) << "the active one and 100 ended ones";
    EXPECT_EQ(capped->back().id, "ended-002");
    for (const auto& operation : *capped) {
        EXPECT_NE(operation.id, "direct") << "rows without request id are not managed operations";
        // Listed rows come without summary_json, even though the seeded rows have one.
        EXPECT_EQ(operation.summary_json, std::nullopt);
    }
}

TEST_F(OperationStore, OperationsLeftActiveAreInterruptedAtStart) {
    // A fixed clock, overridden for this scope, makes finished_at equal to now_rfc3339().
    runtime::ManualClock clock(runtime::WallTime(std::chrono::sys_days(std::chrono::year(2024) / 6 / 15)));
    const runtime::ScopedClockOverride use_clock(clock);
    const auto queued = create("req-1", "plan_album", Value::object());
    test::exec(db(), R"sql(
        INSERT INTO operations(id,module_name,operation_type,status,started_at) VALUES
            ('running-direct','m','t','running','2024-01-01T00:00:00+01:00'),
            ('done-direct','m','t','done','2024-01-01T00:00:00+01:00');
    )sql");

    // The queued managed operation and the running direct row are both interrupted, giving 2. The
    // done row keeps its status, and its finished_at stays NULL.
    const auto changed = interrupt_stale_operations(db());
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_EQ(*changed, 2);
    const auto interrupted = load_managed_operation(db(), queued.operation.id);
    EXPECT_EQ(interrupted->status, "interrupted");
    EXPECT_EQ(interrupted->finished_at, runtime::now_rfc3339());
    EXPECT_EQ(interrupted->error_message,
              "Opération interrompue par la fermeture de l’application ; aucune reprise automatique. Consulter le "
              "rapport et le journal avant toute relance.");
    EXPECT_EQ(column("running-direct", "status"), "'interrupted'");
    EXPECT_EQ(column("done-direct", "status"), "'done'");
    EXPECT_EQ(column("done-direct", "finished_at"), "NULL");
}

TEST_F(OperationStore, AModuleRecordNeedsTheActiveOperationOfTheSameProject) {
    // The operation has no project, so an entry naming p1 does not match it and is refused.
    const auto created = create("req", "restore_quarantine", Value::object());
    ASSERT_TRUE(mark_operation_running(db(), created.operation.id).has_value());
    ModuleJournal entry{.operation_id = created.operation.id,
                        .project_id = "p1",
                        .module_name = "media_duplicate_finder",
                        .operation_type = "restore",
                        .status = "done",
                        .summary_json = "{}",
                        .journal_path = "/q/journal.jsonl"};
    EXPECT_EQ(record_module_journal(db(), entry).error(),
              "Opération active ou contexte projet introuvable pour le journal");

    // With no project on either side the entry matches.
    entry.project_id.reset();
    ASSERT_TRUE(record_module_journal(db(), entry).has_value()) << "no project on either side matches";
    // An absent journal_path keeps the earlier log_path. Recording a journal does not change the
    // running status.
    entry.journal_path.reset();
    entry.summary_json = R"({"restored":1})";
    ASSERT_TRUE(record_module_journal(db(), entry).has_value());
    EXPECT_EQ(column(created.operation.id, "log_path"), "'/q/journal.jsonl'") << "an absent path keeps the journal";
    EXPECT_EQ(column(created.operation.id, "status"), "'running'");
    // A malformed summary is refused with the JSON parser's message, which starts with EOF, even
    // though the entry names no operation.
    EXPECT_THAT(record_module_journal(db(), {.summary_json = "{"}).error(), StartsWith("EOF"));

    // With no operation_id, the entry becomes a direct row: it takes the given project and status,
    // has no request id, and has started_at equal to finished_at.
    ASSERT_TRUE(record_module_journal(db(), {.project_id = "p2",
                                             .module_name = "memory_card_health",
                                             .operation_type = "delete_card",
                                             .status = "done",
                                             .summary_json = "{}"})
                    .has_value());
    const auto direct = test::dump_rows(
        db(), "operations", {"project_id", "module_name", "status", "request_id", "started_at=finished_at"});
    EXPECT_EQ(direct.back(), (std::vector<std::string>{"'p2'", "'memory_card_health'", "'done'", "NULL", "1"}));
}

TEST_F(OperationStore, AJournalAttachesToARunningOperationOnly) {
    const auto created = create("req", "apply_media_sort", Value::object());
    // A journal path cannot be attached while the operation is only queued.
    EXPECT_EQ(attach_operation_journal_path(db(), created.operation.id, "/j.jsonl").error(),
              "Journal non rattaché à une opération active : aucun déplacement autorisé");
    ASSERT_TRUE(mark_operation_running(db(), created.operation.id).has_value());
    ASSERT_TRUE(attach_operation_journal_path(db(), created.operation.id, "/j.jsonl").has_value());

    auto paths = list_operation_log_paths(db());
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(collect_rows(*paths, first_column_text).value(), std::vector<std::string>{"/j.jsonl"});
    // interrupt_restored_operations counts the running operation but leaves finished_at NULL.
    // interrupt_stale_operations, by contrast, sets finished_at.
    EXPECT_EQ(interrupt_restored_operations(db()).value(), 1);
    EXPECT_EQ(column(created.operation.id, "finished_at"), "NULL");
}

TEST_F(OperationStore, QuarantineJournalsAreTheJournalsOfQuarantinesOnly) {
    // Only quarantine and quarantine_duplicates rows with a non-null log_path count, whatever
    // their status. /q/b.jsonl, shared by q2 and q3, is listed once; restore and sort journals are
    // left out.
    test::exec(db(), R"sql(
        INSERT INTO operations(id,module_name,operation_type,status,started_at,log_path) VALUES
            ('q1','duplicate_finder','quarantine','done','2024-06-01T10:00:00+02:00','/q/a.jsonl'),
            ('q2','duplicate_finder','quarantine_duplicates','done','2024-06-02T10:00:00+02:00','/q/b.jsonl'),
            ('q3','duplicate_finder','quarantine_duplicates','partial','2024-06-03T10:00:00+02:00','/q/b.jsonl'),
            ('q4','duplicate_finder','quarantine','error','2024-06-04T10:00:00+02:00',NULL),
            ('r1','duplicate_finder','restore_quarantine','done','2024-06-05T10:00:00+02:00','/q/r.jsonl'),
            ('s1','media_sort','apply_media_sort','done','2024-06-06T10:00:00+02:00','/s/c.jsonl');
    )sql");
    auto paths = list_quarantine_journal_paths(db()).value();
    // The check sorts the paths first, so it does not depend on the order they come back in.
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/q/a.jsonl", "/q/b.jsonl"}));
}

TEST(ManagedOperationRecord, IsWrittenWithItsTenKeysInOrder) {
    const ManagedOperation operation{.id = "o1",
                                     .command = "run_backup",
                                     .status = "running",
                                     .project_id = std::nullopt,
                                     .started_at = "2024-06-15T10:00:00+02:00",
                                     .finished_at = std::nullopt,
                                     .progress_json = R"({"done":1})",
                                     .summary_json = std::nullopt,
                                     .error_message = std::nullopt,
                                     .persistence_error = false};
    // Exactly ten keys, in camelCase and member order. progress_json is embedded as an escaped
    // JSON string, and empty optionals are written as null.
    EXPECT_EQ(serialize_managed_operation(operation),
              R"({"id":"o1","command":"run_backup","status":"running","projectId":null,)"
              R"("startedAt":"2024-06-15T10:00:00+02:00","finishedAt":null,"progressJson":"{\"done\":1}",)"
              R"("summaryJson":null,"errorMessage":null,"persistenceError":false})");
}

}  // namespace
}  // namespace zv::db
