/*
 * Finds a quarantine session's journal when the live journal file is gone and the catalogue only
 * names a copy kept by a studio backup. SetUp quarantines one of two identical files through the
 * managed command, then keeps the session folder and the live journal's bytes. A helper backs up,
 * restores, deletes the live journal, and returns the copy's path in the restore's incoming
 * folder. name_journal and forget_journal add or clear catalogue rows naming a journal, so tests
 * can offer extra candidates. Locating the journal checks a copy against its backup record,
 * rejects ambiguous or unprovable copies, and skips unrelated files.
 */
#include "commands/duplicates.hpp"

#include "app/command_table.hpp"
#include "commands/operations.hpp"
#include "commands/studio_backup.hpp"
#include "core/checksum.hpp"
#include "core/quarantine.hpp"
#include "db/operations.hpp"
#include "db/statement.hpp"
#include "operation_fixture.hpp"
#include "records/journal_event.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// A quarantine whose own journal is gone, found again through the catalogue in the copy that a
// studio backup kept of it.
class ArchivedQuarantineJournal : public ::testing::Test {
protected:
    // Two copies of one photo; the second is quarantined through its command.
    void SetUp() override {
        // The two files have identical bytes, so they count as duplicates; only b/a.jpg is sent to
        // quarantine.
        app_.dir.write("source/a.jpg", "same");
        app_.dir.write("source/b/a.jpg", "same");
        const auto moved =
            run("quarantine_duplicates", Value{{"sourceFolder", source().string()},
                                               {"files", Value::array({(source() / "b/a.jpg").string()})},
                                               {"quarantineDir", (app_.dir / "q").string()}});
        ASSERT_EQ(moved.status, "done") << moved.error_message.value_or("");
        // The session folder is read from the command's summary, because the command chooses its
        // name.
        session_ = result(moved).at("quarantineDir").get<std::string>();
        live_journal_ = core::live_quarantine_journal(session_);
        // The live bytes are kept to compute the expected checksum and to put the copy back after
        // it is tampered with.
        live_bytes_ = zv::test::read_file(live_journal_);
    }

    // Each managed run gets a fresh request id from the counter: req-1, req-2, and so on.
    db::ManagedOperation run(std::string_view command, const Value& args) {
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, args);
    }
    static Value result(const db::ManagedOperation& operation) {
        // An operation without a summary parses as JSON null rather than failing.
        return Value::parse(operation.summary_json.value_or("null"));
    }
    fs::path source() const { return app_.dir / "source"; }
    Value session_args() const { return Value{{"sessionDir", session_}, {"sourceFolder", source().string()}}; }

    // Backs the catalogue up with its journals and loads the backup again, then loses the live
    // journal: the catalogue now names only the copy in the restore's working folder.
    fs::path back_up_restore_and_lose_the_journal() {
        fs::create_directory(app_.dir / "backups");
        auto exported = export_studio_backup(app_.state, (app_.dir / "backups").string());
        if (!exported) throw std::runtime_error(exported.error());
        // The backup's sha256 is handed to the restore. On success, *safety is the restore's
        // working folder, and the journal copy sits at incoming/journal-0.jsonl inside it.
        auto safety = restore_studio_backup(app_.state, exported->directory, exported->sha256);
        if (!safety) throw std::runtime_error(safety.error());
        // Removing the live journal leaves the archived copy as the only journal the catalogue
        // still names.
        fs::remove(live_journal_);
        return fs::path(*safety) / "incoming/journal-0.jsonl";
    }

    // A quarantine recorded without a managed operation, whose journal the catalogue says is there.
    void name_journal(const fs::path& journal) {
        // The catalogue lock is held for the write, and every failure throws so a setup problem
        // surfaces as a test exception.
        auto held = lock_catalogue(app_.state);
        if (!held) throw std::runtime_error(held.error());
        // The row has no operation ids, uses the duplicates module name, has type quarantine,
        // status done and an empty JSON summary, and points only at the given journal path.
        const db::ModuleJournal entry{std::nullopt,    std::nullopt, std::string(kDuplicatesModuleName),
                                      "quarantine",    "done",       "{}",
                                      journal.string()};
        if (auto recorded = db::record_module_journal(database(*held), entry); !recorded) {
            throw std::runtime_error(recorded.error());
        }
    }
    void forget_journal(const fs::path& journal) {
        auto held = lock_catalogue(app_.state);
        if (!held) throw std::runtime_error(held.error());
        // Clears log_path on every operation row naming this journal, which removes it as a
        // candidate for locate.
        auto cleared = db::execute_statement(database(*held), "UPDATE operations SET log_path=NULL WHERE log_path=?1",
                                             journal.string());
        if (!cleared) throw std::runtime_error(db::error_text(std::move(cleared.error())));
    }
    static void replace_content(const fs::path& file, std::string_view bytes) {
        // Truncates first, so the file ends up holding exactly the given bytes.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::expected<SessionJournal, std::string> locate() const {
        return locate_quarantine_journal(app_.state, session_);
    }

    test::Application app_;
    test::OperationEnds ends_{app_.events};
    int requests_ = 0;
    std::string session_;
    fs::path live_journal_;
    std::string live_bytes_;
};

// After the restore, the quarantine operation's log_path names the archived copy. locate returns
// that copy, expecting the SHA-256 of the live bytes.
TEST_F(ArchivedQuarantineJournal, AQuarantineIsRestoredFromItsJournalKeptInAStudioBackup) {
    const auto archived = back_up_restore_and_lose_the_journal();
    EXPECT_EQ(app_.quoted("SELECT log_path FROM operations WHERE operation_type='quarantine_duplicates'"),
              "'" + archived.string() + "'");

    const auto found = locate();
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->path, archived);
    EXPECT_EQ(found->expected_sha256, core::to_hex(core::sha256_bytes(live_bytes_)));

    const auto previewed = run("preview_quarantine_restore", session_args());
    ASSERT_EQ(previewed.status, "done") << previewed.error_message.value_or("");
    EXPECT_EQ(result(previewed).at("items").at(0).at("status"), "ready");

    // A copy that differs from what its backup recorded is never trusted.
    std::string edited = live_bytes_;
    // Uppercases the first letter inside the "intent" key's quotes. This changes one byte, so the
    // copy's checksum no longer matches the backup's record.
    edited[edited.find("\"intent\"") + 1] = 'I';
    replace_content(archived, edited);
    const auto tampered = run("restore_quarantine", session_args());
    EXPECT_EQ(tampered.error_message, std::string(core::kArchivedJournalChecksum));
    // The refused restore moves nothing back to the source.
    EXPECT_FALSE(fs::exists(source() / "b/a.jpg"));

    // Putting the original bytes back is enough for the same restore to succeed and return the
    // file with its content.
    replace_content(archived, live_bytes_);
    const auto restored = run("restore_quarantine", session_args());
    ASSERT_EQ(restored.status, "done") << restored.error_message.value_or("");
    EXPECT_EQ(result(restored).at("restored"), 1);
    EXPECT_EQ(zv::test::read_file(source() / "b/a.jpg"), "same");
    EXPECT_EQ(zv::test::read_file(archived), live_bytes_) << "the archived journal is only read";
}

// A second copy with its manifest, recorded in the catalogue, makes two candidates for one
// session. The restore is refused as ambiguous, no file returns, and no restores metadata folder
// is created.
TEST_F(ArchivedQuarantineJournal, TwoArchivedCopiesOfTheSessionAreAmbiguousAndNothingMoves) {
    const auto archived = back_up_restore_and_lose_the_journal();
    const auto second = app_.dir / "second-backup";
    fs::create_directory(second);
    fs::copy_file(archived, second / "journal-0.jsonl");
    fs::copy_file(archived.parent_path() / "manifest.json", second / "manifest.json");
    name_journal(second / "journal-0.jsonl");

    const auto refused = run("restore_quarantine", session_args());
    EXPECT_EQ(refused.error_message, std::string(kArchivedJournalsAmbiguous));
    EXPECT_FALSE(fs::exists(source() / "b/a.jpg"));
    EXPECT_FALSE(fs::exists(fs::path(session_) / "metadata/restores"));
}

TEST_F(ArchivedQuarantineJournal, FilesThatAreNotAJournalOfTheSessionArePassedOver) {
    const auto archived = back_up_restore_and_lose_the_journal();
    // The first line keeps its trailing newline.
    const std::string first_line = live_bytes_.substr(0, live_bytes_.find('\n') + 1);
    // A first line naming the session, made longer than the part of a candidate that is read.
    records::JournalEvent long_event = records::read_journal_event(first_line).value();
    long_event.source.append(core::kFirstJournalLineMaxBytes, 'x');
    // This event keeps the long event's fields but gets a short source and a different operation
    // id, so it names another session.
    records::JournalEvent other_session = long_event;
    other_session.source = "/elsewhere/a.jpg";
    other_session.operation_id = "6f1d2c3b-0000-4000-8000-000000000000";

    // Links and a folder named like a journal are candidates that locate must pass over without
    // failing.
    fs::create_directory_symlink(archived.parent_path(), app_.dir / "linked-backup");
    fs::create_symlink(archived, app_.dir / "journal-link.jsonl");
    fs::create_directory(app_.dir / "journal-folder.jsonl");
    struct Candidate {
        std::string name;
        fs::path path;
    };
    const std::vector<Candidate> candidates{
        {"a missing file", app_.dir / "nowhere/journal-0.jsonl"},
        {"a folder", app_.dir / "journal-folder.jsonl"},
        {"a link to the archived copy", app_.dir / "journal-link.jsonl"},
        {"the archived copy through a linked folder", app_.dir / "linked-backup/journal-0.jsonl"},
        {"a first line that is not JSON", app_.dir.write("other/journal-1.jsonl", "notes\n" + live_bytes_)},
        {"a first line of another session",
         app_.dir.write("other/journal-2.jsonl", records::write_journal_event(other_session) + "\n" + live_bytes_)},
        {"a first line beyond the first MiB",
         app_.dir.write("other/journal-3.jsonl", records::write_journal_event(long_event) + "\n")},
    };
    // Rows accumulate across iterations, so each later check also passes over every earlier
    // candidate. The archived copy stays named throughout and is still the one found.
    for (const auto& [name, path] : candidates) {
        SCOPED_TRACE(name);
        name_journal(path);
        const auto found = locate();
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_EQ(found->path, archived);
    }

    // Once the archived copy is forgotten, every remaining candidate is skipped, and the preview
    // reports the session journal as absent.
    forget_journal(archived);
    const auto absent = run("preview_quarantine_restore", session_args());
    EXPECT_EQ(absent.error_message, std::string(kSessionJournalAbsent));
}

// These copies end the search with an error instead of being skipped: one has a name outside the
// rule for archived copies, and the other is missing from its manifest. Each one is forgotten
// after its case, so only one copy is named at a time.
TEST_F(ArchivedQuarantineJournal, ACopyOfTheSessionThatItsFolderCannotProveEndsTheSearch) {
    const auto archived = back_up_restore_and_lose_the_journal();
    forget_journal(archived);
    const auto unlisted = app_.dir / "unlisted";
    fs::create_directory(unlisted);
    fs::copy_file(archived.parent_path() / "manifest.json", unlisted / "manifest.json");
    struct Case {
        std::string name;
        fs::path copy;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a name outside the copies' rule", app_.dir.write("loose/notes.jsonl", live_bytes_),
         "Chemin de journal archivé invalide"},
        {"a copy its manifest does not list", app_.dir.write("unlisted/journal-7.jsonl", live_bytes_),
         "Journal absent ou ambigu dans le manifeste"},
    };
    for (const auto& [name, copy, error] : cases) {
        SCOPED_TRACE(name);
        name_journal(copy);
        const auto refused = locate();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), error);
        forget_journal(copy);
    }

    // After the catalogue lock is poisoned, locate returns the lock's error text instead of
    // searching.
    test::poison(*app_.state.catalogue);
    const auto poisoned = locate();
    ASSERT_FALSE(poisoned.has_value());
    EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::commands
