/*
 * Tests snapshot_database with its scratch folder, the integrity check, the read-only and pinned
 * opens, and the text of database errors. The Snapshot fixture writes a filled version-4 catalogue
 * file in a temporary folder and puts a ScratchFolder over that folder; its files land in the
 * "scratch" subfolder that the tests list. A snapshot is written and checked in the scratch
 * folder, and it reaches the target only if the check passes. The target must be a new file under
 * an existing parent reached without links. new_scratch_file sweeps what killed runs left there
 * but keeps the files of a scratch file still held, and releasing a scratch file removes SQLite's
 * files beside it.
 */
#include "catalogue_fixture.hpp"

#include "core/file_fixtures.hpp"
#include "db/connection.hpp"
#include "db/integrity.hpp"
#include "db/snapshot.hpp"
#include "db/statement.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace zv::db {
namespace {

using ::testing::StartsWith;

class Snapshot : public ::testing::Test {
protected:
    // folder_ is declared before source_ and scratch_, so it exists before the catalogue file is
    // opened in it and before its path is taken. Reverse destruction closes the connection before
    // the folder goes.
    Snapshot() : source_(test::open_catalogue_file(folder_ / "zorvell.db")) {
        test::build_catalogue_at_version(*source_, 4);
        test::fill_catalogue(*source_, 4);
    }

    zv::test::TempDir folder_;
    Connection source_;
    ScratchFolder scratch_{folder_.path()};
};

// user_version and every table's rows must match the source; the copy is opened read-only so that
// reading it cannot change it.
TEST_F(Snapshot, CopiesTheDatabaseIntoANewVerifiedFile) {
    const auto target = folder_ / "copy.db";

    auto snapshot = snapshot_database(*source_, target, scratch_);

    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    auto copy = open_database_readonly(target);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(test::user_version(**copy), 4);
    for (const auto& table : test::table_names(*source_)) {
        const auto columns = test::column_names(*source_, table);
        EXPECT_EQ(test::dump_rows(**copy, table, columns), test::dump_rows(*source_, table, columns)) << table;
    }
}

// An in-memory database with no tables still gives a file that passes the integrity check.
TEST_F(Snapshot, OfAnEmptyDatabaseIsAHealthyDatabase) {
    auto empty = open_memory_database();
    ASSERT_TRUE(empty.has_value());
    const auto target = folder_ / "empty.db";

    ASSERT_TRUE(snapshot_database(**empty, target, scratch_).has_value());

    auto copy = open_database_readonly(target);
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(test::succeeded(check_database_integrity(**copy)));
}

TEST_F(Snapshot, NeverReplacesAnExistingFile) {
    const auto target = folder_.write("taken.db", "précieux");

    const auto snapshot = snapshot_database(*source_, target, scratch_);

    ASSERT_FALSE(snapshot.has_value());
    // The message carries the system's text and code 17 for an existing file, and the file keeps
    // its bytes.
    EXPECT_EQ(snapshot.error(), "Création du snapshot : File exists (os error 17)");
    EXPECT_EQ(zv::test::read_file(target), "précieux");
}

TEST_F(Snapshot, IntoAMissingFolderFailsWithoutCreatingIt) {
    const auto target = folder_ / "absent" / "copy.db";

    const auto snapshot = snapshot_database(*source_, target, scratch_);

    ASSERT_FALSE(snapshot.has_value());
    // The missing parent is not made on the way.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "absent"));
}

TEST_F(Snapshot, ThroughALinkedFolderIsRefused) {
    std::filesystem::create_directory(folder_ / "real");
    std::filesystem::create_directory_symlink(folder_ / "real", folder_ / "link");

    const auto snapshot = snapshot_database(*source_, folder_ / "link" / "copy.db", scratch_);

    ASSERT_FALSE(snapshot.has_value());
    // A parent reached through a directory link is refused, and nothing is written into the folder
    // that the link leads to.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "real"));
}

TEST_F(Snapshot, WithoutParentFolderIsRefused) {
    const auto snapshot = snapshot_database(*source_, "copy.db", scratch_);

    ASSERT_FALSE(snapshot.has_value());
    // A bare file name has an empty parent path, which is refused with its own message before any
    // copy.
    EXPECT_EQ(snapshot.error(), "Parent du snapshot absent");
}

// The copy is checked where it was written, in the scratch folder, and goes no further.
TEST_F(Snapshot, OfBrokenReferencesFailsAndLeavesNothingBehind) {
    // Foreign keys are off only long enough to delete p2 while rows still refer to it; the
    // snapshot's check must find those references.
    test::exec(*source_, "PRAGMA foreign_keys = 0; DELETE FROM projects WHERE id = 'p2'; PRAGMA foreign_keys = 1");
    const auto target = folder_ / "copy.db";

    const auto snapshot = snapshot_database(*source_, target, scratch_);

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_EQ(snapshot.error(), "Références incohérentes dans la base");
    EXPECT_FALSE(std::filesystem::exists(target));
    // Neither the target nor any scratch file is left after the failed check.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "scratch"));
}

// What a killed run left in the scratch folder is swept at the next use; a file in use is kept.
TEST_F(Snapshot, ScratchFolderIsPrivateAndSweptOfWhatKilledRunsLeft) {
    // The held file must survive the sweep that the next new_scratch_file makes, together with the
    // -wal beside it.
    auto held = new_scratch_file(scratch_);
    ASSERT_TRUE(held.has_value()) << held.error();
    const auto folder = folder_ / "scratch";
    const std::string in_use = held->path().filename().string();
    // Names shaped like scratch files and their journals that no live scratch file holds, as a
    // killed run would leave them.
    const std::string left = ".zvkd-0b7e5f4c-1d2a-4c3b-9e8f-7a6b5c4d3e2f.tmp";
    const std::string orphan = ".zvkd-1c8f6a5d-2e3b-4d4c-8f9a-8b7c6d5e4f3a.tmp-journal";
    const std::string user_file = "notes.txt";
    for (const std::string& name : {left, left + "-journal", orphan, user_file, in_use + "-wal"}) {
        folder_.write("scratch/" + name, "reste");
    }

    const auto next = new_scratch_file(scratch_);

    ASSERT_TRUE(next.has_value()) << next.error();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    // The two leftovers and the orphan journal are swept; the user's file is kept because its name
    // is not one of scratch files.
    EXPECT_EQ(names, (std::set<std::string>{in_use, in_use + "-wal", next->path().filename().string(), user_file}));
    // Only the owner may read, write or enter the scratch folder; group and others get no
    // permission.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// A copy that the disk refuses half-way goes with everything SQLite wrote for it, as soon as it
// fails rather than at the next use of the scratch folder: a copy larger than SQLite's page cache
// has its journal written before the copy ends, and a failed write leaves that journal behind.
TEST_F(Snapshot, RefusedByAFullDiskLeavesTheScratchFolderEmpty) {
    // A draft of 3,000,000 bytes makes the copy far larger than the 1 MiB limit below, so the
    // write fails midway.
    test::exec(*source_, "INSERT INTO workspace_drafts VALUES ('big','album',1,1,'" + std::string(3'000'000, 'x') +
                             "','2024-01-01')");

    const auto snapshot = [&] {
        // Every write that would grow a file past 1 MiB fails (EFBIG), as on a full disk.
        const zv::test::ScopedFileSizeLimit limit(1024 * 1024);
        // The call runs inside the lambda so that the limit is lifted when the lambda returns,
        // before the assertions touch files.
        return snapshot_to_scratch(*source_, scratch_);
    }();

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_THAT(snapshot.error(), StartsWith("Snapshot SQLite : "));
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "scratch"));
}

// Releasing a scratch file takes SQLite's files beside it along, through the held folder: never
// what a link there leads to, and only once, by whoever holds the scratch file last.
TEST_F(Snapshot, ReleasedScratchFileTakesSqlitesFilesBesideItAlong) {
    auto made = new_scratch_file(scratch_);
    ASSERT_TRUE(made.has_value()) << made.error();
    const std::string name = made->path().filename().string();
    const auto user_file = folder_.write("précieux.txt", "précieux");
    for (const char* suffix : {"-journal", "-wal"}) folder_.write("scratch/" + name + suffix, "reste");
    // The -shm name is a link to a user file outside the scratch folder, to show that release does
    // not follow it.
    std::filesystem::create_symlink(user_file, folder_ / ("scratch/" + name + "-shm"));

    std::optional<ScratchFile> holder(std::move(*made));
    // Assigning an error destroys the moved-from ScratchFile inside `made`; the journal still
    // being there shows that a moved-from file releases nothing.
    made = std::unexpected(std::string("rendu"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / ("scratch/" + name + "-journal")));
    holder.reset();

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "scratch")) {
        names.insert(entry.path().filename().string());
    }
    // The scratch file, its journal and its -wal are gone; the link stays, and the file it leads
    // to keeps its bytes.
    EXPECT_EQ(names, std::set<std::string>{name + "-shm"});
    EXPECT_EQ(zv::test::read_file(user_file), "précieux");
}

TEST(Integrity, ReportsTheFirstLineOfDamage) {
    zv::test::TempDir folder;
    const auto file = folder / "damaged.db";
    {
        auto db = test::open_catalogue_file(file);
        // 300 rows of about 200 bytes, with an index, spread over enough pages for damaging one
        // page to yield several report lines.
        test::exec(*db, R"sql(
            CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);
            CREATE INDEX t_body ON t(body);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
            INSERT INTO t(body) SELECT printf('%.200c', 'a') || i FROM n;
        )sql");
    }
    test::overwrite_page(file, 5, 2048);
    auto db = test::open_catalogue_file(file);

    auto report_statement = Statement::prepare(*db, "PRAGMA integrity_check");
    ASSERT_TRUE(report_statement.has_value());
    const auto report = collect_rows(*report_statement, first_column_text);
    ASSERT_TRUE(report.has_value());
    // With a single line the test could not show which one the check reports.
    ASSERT_GT(report->size(), 1u) << "the fixture must give a report of several rows";

    const auto checked = check_database_integrity(*db);

    ASSERT_FALSE(checked.has_value());
    // Only the first line of SQLite's report is kept, after the prefix.
    EXPECT_EQ(checked.error(), "Base endommagée : " + report->front());
}

TEST(Integrity, HealthyDatabasePasses) {
    auto db = open_memory_database();
    ASSERT_TRUE(db.has_value());
    test::build_catalogue_at_version(**db, 4);
    test::fill_catalogue(**db, 4);
    EXPECT_TRUE(test::succeeded(check_database_integrity(**db)));
}

TEST(ReadOnlyOpen, RefusesPathsThatWouldNameAnotherFile) {
    zv::test::TempDir folder;
    const auto missing = folder / "missing.db";

    // The missing file is not created by the failed open, and the message ends with the path.
    EXPECT_EQ(open_database_readonly(missing).error(), "unable to open database file: " + missing.string());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // "/tmp/a" is 6 bytes, so the NUL sits at position 6; the explicit length of 11 keeps the NUL
    // and the "b.db" after it in the string.
    EXPECT_EQ(open_database_readonly(std::string("/tmp/a\0b.db", 11)).error(),
              "nul byte found in provided data at position: 6");
    // The byte 0xff is not UTF-8 and comes back as the replacement character U+FFFD, whose UTF-8
    // bytes are EF BF BD.
    EXPECT_EQ(open_database_readonly("/tmp/\xff.db").error(), "Invalid path: /tmp/\xEF\xBF\xBD.db");
}

TEST(ReadOnlyOpen, GivesAHardenedConnectionThatCannotWrite) {
    zv::test::TempDir folder;
    const auto file = folder / "catalogue.db";
    test::build_catalogue_at_version(*test::open_catalogue_file(file), 4);

    auto db = open_database_readonly(file);

    ASSERT_TRUE(db.has_value());
    const auto written = execute_batch(**db, "INSERT INTO media_ratings VALUES('/a.jpg',1,'t')");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(error_text(written.error()), "attempt to write a readonly database");
    int defensive = -1;
    int trusted_schema = -1;
    // A value of -1 asks SQLite for the setting without changing it: defensive mode must be on and
    // trusted schema off.
    sqlite3_db_config(&**db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(&**db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted_schema);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(trusted_schema, 0);
}

TEST(PinnedReadOnlyOpen, HoldsTheFileWhileReadingIt) {
    zv::test::TempDir folder;
    const auto file = folder / "studio.db";
    {
        auto db = test::open_catalogue_file(file);
        test::build_catalogue_at_version(*db, 4);
        test::fill_catalogue(*db, 4);
    }

    // The pinned open returns the connection with the opened file it holds; fill_catalogue's two
    // projects must be readable through it.
    auto pinned = open_pinned_database_readonly(file, ScratchFolder(folder.path()));

    ASSERT_TRUE(pinned.has_value()) << pinned.error();
    EXPECT_EQ(test::count_rows(*pinned->connection, "projects"), 2);
    EXPECT_TRUE(pinned->pin.file().is_open());
}

TEST(PinnedReadOnlyOpen, RefusesLinksAndMissingFiles) {
    zv::test::TempDir folder;
    const auto file = folder / "studio.db";
    test::build_catalogue_at_version(*test::open_catalogue_file(file), 4);
    std::filesystem::create_symlink(file, folder / "link.db");

    // Both a link to a valid catalogue and a missing file are refused.
    EXPECT_FALSE(open_pinned_database_readonly(folder / "link.db", ScratchFolder(folder.path())).has_value());
    EXPECT_FALSE(open_pinned_database_readonly(folder / "absent.db", ScratchFolder(folder.path())).has_value());
}

TEST(SqlErrorText, IsSqlitesMessageOrTheCodeWithItsDescription) {
    // With no message, the text is the code number with SQLite's description of it (5 is
    // SQLITE_BUSY); a message, when present, stands alone, and a layer error carries its own text.
    EXPECT_EQ(error_text(DbError{SQLITE_BUSY, ""}), "Error code 5: database is locked");
    EXPECT_EQ(error_text(DbError{SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: rating BETWEEN 0 AND 5"}),
              "CHECK constraint failed: rating BETWEEN 0 AND 5");
    EXPECT_EQ(error_text(DbError::layer("Query returned no rows")), "Query returned no rows");
}

}  // namespace
}  // namespace zv::db
