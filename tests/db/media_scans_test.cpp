/*
 * Tests record_media_scan, which writes a folder inventory from core::scan_folder_inventory into
 * media_files and media_scans for one project, and store_media_metadata, which stores a reading of
 * one file on its row. The MediaScanRecording fixture gives each test a version 4 catalogue with
 * projects p1 and p2 and an empty "Rushes" folder in a temporary directory. write puts files under
 * that folder, scan records an inventory for p1 by default, and files dumps the columns a scan
 * must set or keep. The tests trace the summary counts (inserted, already known, updated, missing)
 * across successive scans and check that each refusal leaves every table unchanged.
 */
#include "db/media_scans.hpp"

#include "catalogue_fixture.hpp"
#include "core/path_guard.hpp"
#include "core/scan_inventory.hpp"
#include "db/media_metadata.hpp"
#include "db/migrations.hpp"
#include "db/operations.hpp"
#include "db/statement.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "store_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zv::db {
namespace {

namespace fs = std::filesystem;
using test::exec;
using zv::test::TempDir;

class MediaScanRecording : public ::testing::Test {
protected:
    // Both projects are inserted first: scans are recorded under p1 or p2, and an unknown project
    // id is refused.
    MediaScanRecording() : db_(test::catalogue_v4()) {
        exec(*db_,
             "INSERT INTO projects(id,name,created_at,updated_at,status) VALUES "
             "('p1','A','t','t','active'),('p2','B','t','t','active')");
        root_ = dir_ / "Rushes";
        fs::create_directories(root_);
    }

    // Paths are relative to the Rushes folder; the returned path is the written file.
    fs::path write(std::string_view relative, std::string_view bytes) const {
        return dir_.write("Rushes/" + std::string(relative), bytes);
    }

    // No operation id is passed, so each recording is journalled as a finished operation of its
    // own.
    std::expected<ScanSummary, std::string> scan(const fs::path& folder, std::string_view project = "p1") {
        return record_media_scan(*db_, project, core::scan_folder_inventory(folder), std::nullopt);
    }

    // Throws so a failed recording stops the test with its message instead of handing back a
    // summary.
    ScanSummary scan_ok(const fs::path& folder) {
        auto summary = scan(folder);
        if (!summary) throw std::runtime_error(summary.error());
        return *summary;
    }

    // name, missing, technical score and camera model, as quote() writes them.
    test::Rows files() {
        return test::dump_rows(*db_, "media_files", {"file_name", "missing", "technical_score", "camera_model"});
    }

    std::int64_t count(std::string_view table) { return test::count_rows(*db_, table); }

    // Members are destroyed in reverse order, so the connection goes before the temporary folder
    // does.
    TempDir dir_;
    fs::path root_;
    Connection db_;
};

// Builds an expected row in quote() form: only the name is quoted here, the other three are passed
// already as quote() writes them.
std::vector<std::string> row(const std::string& name, std::string missing, std::string score, std::string camera) {
    return {"'" + name + "'", std::move(missing), std::move(score), std::move(camera)};
}

TEST_F(MediaScanRecording, AddedChangedRenamedAndDeletedBetweenTwoScans) {
    write("garde.jpg", "garde");
    write("change.jpg", "avant");
    write("ancien_nom.jpg", "renomme");
    write("efface.jpg", "efface");
    // On the first scan every file is new, so all four are inserted.
    const auto first = scan_ok(root_);
    EXPECT_EQ(first.inserted, 4u);
    EXPECT_TRUE(first.complete);
    // The analysis of every file, as the tools would have left it.
    exec(*db_, "UPDATE media_files SET technical_score=0.5, camera_model='R5'");

    // New content of another length turns change.jpg into a changed file.
    write("change.jpg", "apres, plus long");
    // A rename is seen as one path gone and one path new, not as a move: the old row keeps its
    // analysis and is marked missing, the new name is inserted with no analysis.
    fs::rename(root_ / "ancien_nom.jpg", root_ / "nouveau_nom.jpg");
    fs::remove(root_ / "efface.jpg");
    write("ajoute.jpg", "ajoute");
    const auto second = scan_ok(root_);

    // total counts the four files now on disk, and inserted plus already_known adds up to it: 2 +
    // 2 = 4.
    EXPECT_EQ(second.total, 4u);
    EXPECT_EQ(second.inserted, 2u);       // ajoute, nouveau_nom
    EXPECT_EQ(second.already_known, 2u);  // garde, change
    // The changed file loses its analysis (NULL score and camera below) while garde.jpg,
    // unchanged, keeps 0.5 and 'R5'.
    EXPECT_EQ(second.updated, 1u);        // change
    EXPECT_EQ(second.missing, 2u);        // efface, ancien_nom
    // Rows in the order they were written: the first scan's in path order, then the new ones.
    EXPECT_EQ(files(),
              (test::Rows{row("ancien_nom.jpg", "1", "0.5", "'R5'"), row("change.jpg", "0", "NULL", "NULL"),
                          row("efface.jpg", "1", "0.5", "'R5'"), row("garde.jpg", "0", "0.5", "'R5'"),
                          row("ajoute.jpg", "0", "NULL", "NULL"), row("nouveau_nom.jpg", "0", "NULL", "NULL")}));
    // One media_scans row per recording.
    EXPECT_EQ(count("media_scans"), 2);

    // A third complete scan counts the missing files again in neither count; a file that comes
    // back is unmarked and counted as updated.
    const auto third = scan_ok(root_);
    // Rows already marked missing are not counted again.
    EXPECT_EQ(third.missing, 0u);
    EXPECT_EQ(third.updated, 0u);
    // efface.jpg comes back: its old row is reused and unmarked, so nothing is inserted.
    write("efface.jpg", "efface");
    const auto fourth = scan_ok(root_);
    EXPECT_EQ(fourth.updated, 1u);
    EXPECT_EQ(fourth.inserted, 0u);
    // Index 2 is efface.jpg in rowid order.
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"missing"})[2], std::vector<std::string>{"0"});
}

TEST_F(MediaScanRecording, AnUnchangedFolderScannedAgainKeepsItsAnalysis) {
    write("a.jpg", "a");
    write("sous/b.mp4", "b");
    scan_ok(root_);
    // Stands in for analysis results that a scan of unchanged files must not erase.
    exec(*db_, "UPDATE media_files SET technical_score=0.9, manual_rating=4");
    // last_seen_at is taken here but left out of the comparison below; only id, created_at and
    // status must stay.
    const auto before = test::dump_rows(*db_, "media_files", {"id", "created_at", "status", "last_seen_at"});
    const auto again = scan_ok(root_);
    EXPECT_EQ(again.inserted, 0u);
    EXPECT_EQ(again.already_known, 2u);
    EXPECT_EQ(again.updated, 0u);
    EXPECT_EQ(again.missing, 0u);
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"technical_score", "manual_rating"}),
              (test::Rows{{"0.9", "4"}, {"0.9", "4"}}));
    const auto after = test::dump_rows(*db_, "media_files", {"id", "created_at", "status"});
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Only the first three columns of the earlier dump are compared.
        EXPECT_EQ(after[i], std::vector<std::string>(before[i].begin(), before[i].begin() + 3));
    }
}

TEST_F(MediaScanRecording, AnIncompleteInventoryMarksNothingMissing) {
    write("a.jpg", "a");
    write("b.jpg", "b");
    scan_ok(root_);
    fs::remove(root_ / "b.jpg");
    auto inventory = core::scan_folder_inventory(root_);
    // An issue makes the inventory incomplete, so the removal of b.jpg must not become a missing
    // mark.
    inventory.issues.push_back(core::IssueRecord{inventory.root, "INVENTORY_CHANGED", "changé"});
    const auto summary = record_media_scan(*db_, "p1", std::move(inventory), std::nullopt);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_FALSE(summary->complete);
    EXPECT_EQ(summary->missing, 0u);
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"missing"}), (test::Rows{{"0"}, {"0"}}));
    // The second scan's row records complete as 0 and the issue as JSON, with the canonical root
    // as its path.
    EXPECT_EQ(test::dump_rows(*db_, "media_scans", {"complete", "errors_json"})[1],
              (std::vector<std::string>{"0", R"('[{"path":")" + fs::canonical(root_).native() +
                                                 R"(","code":"INVENTORY_CHANGED","message":"changé"}]')"}));
    // Without an operation the outcome is a finished operation of its own, partial.
    EXPECT_EQ(test::dump_rows(*db_, "operations", {"module_name", "operation_type", "status"}).back(),
              (std::vector<std::string>{"'media_hub'", "'scan'", "'partial'"}));
}

TEST_F(MediaScanRecording, AFailedListingIsRecordedAsAScan) {
    // A folder that does not exist still gives a recorded scan, not an error: the failed listing
    // becomes one SCAN_FAILED issue in an incomplete scan.
    const auto summary = scan(dir_ / "absent");
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->total, 0u);
    EXPECT_FALSE(summary->complete);
    ASSERT_EQ(summary->errors.size(), 1u);
    EXPECT_EQ(summary->errors[0].code, "SCAN_FAILED");
    EXPECT_EQ(count("media_scans"), 1);
}

TEST_F(MediaScanRecording, AnotherWrittenFormOfTheFolderFindsTheSameRows) {
    write("IMG_1.JPG", "1");
    write("sous/IMG_2.CR3", "2");
    scan_ok(root_);
    // The same folder written with a "." segment, a doubled slash and a trailing slash resolves to
    // the rows already there.
    const auto again = scan_ok(fs::path(dir_.path().native() + "/./Rushes//"));
    EXPECT_EQ(again.inserted, 0u);
    EXPECT_EQ(again.already_known, 2u);
    EXPECT_EQ(count("media_files"), 2);
    // The path first catalogued stays.
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"file_path"})[0],
              std::vector<std::string>{"'" + (root_ / "IMG_1.JPG").native() + "'"});
}

TEST_F(MediaScanRecording, ASubFolderScanNeverMarksItsParentsRowsNorTheReverse) {
    write("a.jpg", "a");
    write("sous/b.jpg", "b");
    scan_ok(root_);
    fs::remove(root_ / "a.jpg");
    // A scan of the sub-folder looks only at rows under its own root, so the removed a.jpg of the
    // parent is not marked.
    const auto sub = scan_ok(root_ / "sous");
    EXPECT_EQ(sub.already_known, 1u);
    EXPECT_EQ(sub.missing, 0u);
    write("sous/c.jpg", "c");
    scan_ok(root_ / "sous");
    // c.jpg was first recorded by a sub-folder scan, so the parent's scan leaves its row alone
    // though the file is gone.
    fs::remove(root_ / "sous" / "c.jpg");
    const auto parent = scan_ok(root_);
    EXPECT_EQ(parent.missing, 1u);  // a.jpg only: c.jpg belongs to the sub-folder's scans
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"file_name", "missing"}),
              (test::Rows{{"'a.jpg'", "1"}, {"'b.jpg'", "0"}, {"'c.jpg'", "0"}}));
}

// A catalogue written by the build whose keys folded letter case where the system does not: it
// holds the rows of "Rushes" as that build left them after "rushes" was scanned (the checksum and
// size of rushes/a.jpg on the row of Rushes/a.jpg, only_in_A.jpg marked missing). Opened as the
// application opens it, its rows are found again by their stored paths, a scan of each folder puts
// the right facts back, and the other folder gets rows of its own.
TEST(MediaScanOfAnEarlierCatalogue, RowsAreFoundAgainByTheirStoredPaths) {
    // Where names compare without case, "Rushes" and "rushes" are one folder and the case cannot
    // be built.
    if (platform::names_compare_without_case()) GTEST_SKIP() << "one folder here under both spellings";
    TempDir dir;
    dir.write("w/Rushes/a.jpg", "contenu de Rushes");
    dir.write("w/Rushes/only_in_A.jpg", "seulement ici");
    dir.write("w/rushes/a.jpg", "autre contenu, autre taille");
    const fs::path upper = dir / "w" / "Rushes";
    const fs::path lower = dir / "w" / "rushes";
    // The real fingerprints of both folders are read first so the earlier rows can be built from
    // them.
    const auto upper_files = core::scan_folder_inventory(upper).files;
    const auto lower_files = core::scan_folder_inventory(lower).files;
    ASSERT_EQ(upper_files.size(), 2u);
    ASSERT_EQ(lower_files.size(), 1u);
    const fs::path file = dir / "zorvell.db";
    {
        // Scoped so this connection is closed before the file is opened again the way the
        // application opens it.
        auto earlier = test::open_catalogue_file(file);
        test::build_catalogue_at_version(*earlier, 4);
        exec(*earlier, "INSERT INTO projects(id,name,created_at,updated_at,status) VALUES('p1','A','t','t','active')");
        // scan_root is written in the same canonical display form as the scans store.
        const std::string scan_root = platform::display_path(core::canonicalize_lenient(upper));
        const auto insert = [&](std::string_view id, const core::MediaFingerprint& listed,
                                const core::MediaFingerprint& content, std::int64_t missing) {
            // Path, name, extension and kind come from the listed file; size, checksum, identity
            // and modified time come from the content fingerprint, which lets a row carry another
            // file's facts.
            ASSERT_TRUE(execute_statement(*earlier,
                                          "INSERT INTO media_files(id,project_id,file_path,file_name,extension,"
                                          "media_type,size_bytes,status,created_at,checksum,file_identity,modified_ns,"
                                          "scan_root,missing,last_seen_at) VALUES(?1,'p1',?2,?3,?4,?5,?6,'imported',"
                                          "'t',?7,?8,?9,?10,?11,'t')",
                                          id, listed.path, listed.file_name, listed.extension, listed.media_kind,
                                          static_cast<std::int64_t>(content.size), content.checksum,
                                          "sha256:" + content.checksum, content.modified_ns, scan_root, missing)
                            .has_value());
        };
        // row-a: the path of Rushes/a.jpg with the size and checksum of rushes/a.jpg, the mix the
        // earlier build left.
        insert("row-a", upper_files[0], lower_files[0], 0);
        // row-only: correct facts, but marked missing.
        insert("row-only", upper_files[1], upper_files[1], 1);
        // One complete scan per spelling of the folder, one second apart.
        exec(*earlier,
             "INSERT INTO media_scans(id,project_id,root_path,started_at,finished_at,complete,errors_json) VALUES"
             "('s1','p1','" +
                 scan_root +
                 "','2000-01-01T00:00:00.000000000Z','t',1,'[]'),"
                 "('s2','p1','" +
                 platform::display_path(core::canonicalize_lenient(lower)) +
                 "','2000-01-01T00:00:01.000000000Z','t',1,'[]')");
    }
    auto db = test::open_catalogue_file(file);
    // The migration runs on the reopened file before any scan.
    ASSERT_TRUE(test::succeeded(migrate_catalogue(*db, file)));

    const auto counts = [&](const fs::path& folder) {
        const auto summary = record_media_scan(*db, "p1", core::scan_folder_inventory(folder), std::nullopt);
        if (!summary) return summary.error();
        return std::to_string(summary->inserted) + " " + std::to_string(summary->already_known) + " " +
               std::to_string(summary->updated) + " " + std::to_string(summary->missing);
    };
    // inserted, alreadyKnown, updated, missing
    EXPECT_EQ(counts(upper), "0 2 2 0");
    // The lower folder finds no row of its own, so its one file is inserted.
    EXPECT_EQ(counts(lower), "1 0 0 0");
    // A second scan of the upper folder finds nothing left to change.
    EXPECT_EQ(counts(upper), "0 2 0 0");
    const auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
    EXPECT_EQ(test::dump_rows(*db, "media_files", {"file_path", "checksum", "missing"}),
              (test::Rows{{quoted(upper_files[0].path), quoted(upper_files[0].checksum), "0"},
                          {quoted(upper_files[1].path), quoted(upper_files[1].checksum), "0"},
                          {quoted(lower_files[0].path), quoted(lower_files[0].checksum), "0"}}));
    // The earlier ids stay: the rows were corrected in place, not replaced.
    const test::Rows ids = test::dump_rows(*db, "media_files", {"id"});
    EXPECT_EQ(ids[0][0], "'row-a'");
    EXPECT_EQ(ids[1][0], "'row-only'");
}

TEST_F(MediaScanRecording, RefusalsWriteNothing) {
    write("a.jpg", "a");
    struct Case {
        std::string what;
        std::function<std::expected<ScanSummary, std::string>()> record;
        std::string_view message;
    };
    const auto inventory = core::scan_folder_inventory(root_);
    auto twice = inventory;
    auto respelled = inventory.files[0];
    // The same file under another written form of its path, making the inventory hold it twice.
    respelled.path = root_.native() + "/./a.jpg";
    twice.files.push_back(respelled);
    auto outside = inventory;
    // "Rushes2" shares "Rushes" as a prefix of its text but lies outside the root.
    outside.files[0].path = (dir_ / "Rushes2" / "a.jpg").native();
    auto older = inventory;
    // Older than the start time recorded for p2 just below.
    older.start_time = "2000-01-01T00:00:00.000000000Z";
    // p2 gets one recorded scan so the older case has a later scan to compare with; it also makes
    // the one media_files row the loop expects.
    ASSERT_TRUE(record_media_scan(*db_, "p2", inventory, std::nullopt).has_value());
    // Taken after that recording, since it journals an operation of its own.
    const std::int64_t operations_before = count("operations");
    const std::vector<Case> cases = {
        {"unknown project", [&] { return record_media_scan(*db_, "p9", inventory, std::nullopt); },
         kScanProjectMissingMessage},
        {"two spellings of one path", [&] { return record_media_scan(*db_, "p1", twice, std::nullopt); },
         kDuplicateScanPathMessage},
        {"file outside the root", [&] { return record_media_scan(*db_, "p1", outside, std::nullopt); },
         kFileOutsideScanRootMessage},
        {"older than the latest scan", [&] { return record_media_scan(*db_, "p2", older, std::nullopt); },
         kNewerScanRecordedMessage},
        {"operation not running", [&] { return record_media_scan(*db_, "p1", inventory, "op-absente"); },
         kModuleJournalRefusedMessage},
    };
    // Every refusal must come with its message and leave files, scans and the operations journal
    // at their counts.
    for (const Case& c : cases) {
        const auto outcome = c.record();
        ASSERT_FALSE(outcome.has_value()) << c.what;
        EXPECT_EQ(outcome.error(), c.message) << c.what;
        EXPECT_EQ(count("media_files"), 1) << c.what;
        EXPECT_EQ(count("media_scans"), 1) << c.what;
        EXPECT_EQ(count("operations"), operations_before) << c.what;
    }
    // The same start time as the latest scan is accepted.
    EXPECT_TRUE(record_media_scan(*db_, "p2", inventory, std::nullopt).has_value());
}

// The recording writes what was read: a file replaced after its fingerprint keeps the fingerprint's
// checksum until the next scan reads the new content, which then counts as changed.
TEST_F(MediaScanRecording, AFileReplacedBetweenFingerprintAndRecord) {
    const auto path = write("a.jpg", "premier");
    scan_ok(root_);
    exec(*db_, "UPDATE media_files SET technical_score=0.7");
    // The inventory is read before the file is replaced, so it carries the first content's
    // fingerprint.
    auto inventory = core::scan_folder_inventory(root_);
    write("a.jpg", "remplacé entre-temps");
    const auto summary = record_media_scan(*db_, "p1", std::move(inventory), std::nullopt);
    ASSERT_TRUE(summary.has_value());
    // What was read matches the row, so nothing counts as updated: the size stays 7, the bytes of
    // "premier", and the score is kept.
    EXPECT_EQ(summary->updated, 0u);
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"size_bytes", "technical_score"}), (test::Rows{{"7", "0.7"}}));
    const auto next = scan_ok(root_);
    // This scan reads the new content, counts it as changed and clears the score.
    EXPECT_EQ(next.updated, 1u);
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"technical_score"}), (test::Rows{{"NULL"}}));
    (void)path;
}

// A file swapped for a link between its fingerprint and the recording is recorded under its own
// path with what was read from it: the link's target, outside the folder, plays no part.
TEST_F(MediaScanRecording, AFileSwappedForALinkBeforeTheRecordKeepsItsOwnRow) {
    write("a.jpg", "a");
    write("b.jpg", "lu");
    scan_ok(root_);
    auto inventory = core::scan_folder_inventory(root_);
    const auto elsewhere = dir_.write("ailleurs/b.jpg", "autre contenu");
    fs::remove(root_ / "b.jpg");
    // The link's target lies outside the scanned folder.
    fs::create_symlink(elsewhere, root_ / "b.jpg");
    const auto summary = record_media_scan(*db_, "p1", std::move(inventory), std::nullopt);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    // Both files are known from the first scan, so nothing is inserted for the link.
    EXPECT_EQ(summary->already_known, 2u);
    EXPECT_EQ(summary->inserted, 0u);
    // b.jpg keeps size 2, the bytes of "lu" from the inventory, not the size of the link's target.
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"file_name", "size_bytes"}),
              (test::Rows{{"'a.jpg'", "1"}, {"'b.jpg'", "2"}}));
}

TEST_F(MediaScanRecording, SummaryJsonForms) {
    write("a.jpg", "a");
    write("b.CR3", "b");
    write("c.jpg", "c");
    const auto summary = scan_ok(root_);
    // write_record gives the fields in the summary's own order; to_value then write_value gives
    // the keys in alphabetical order. byType counts the two .jpg as photo and the .CR3 as
    // photo_raw.
    EXPECT_EQ(json::write_record(summary),
              R"({"total":3,"inserted":3,"alreadyKnown":0,"updated":0,"missing":0,"complete":true,"errors":[],)"
              R"("byType":{"photo":2,"photo_raw":1}})");
    EXPECT_EQ(json::write_value(json::to_value(summary)),
              R"({"alreadyKnown":0,"byType":{"photo":2,"photo_raw":1},"complete":true,"errors":[],"inserted":3,)"
              R"("missing":0,"total":3,"updated":0})");
    // The middle expression gives 1 when file_identity is "sha256:" followed by the checksum;
    // scan_root is the canonical root.
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"status", "file_identity = 'sha256:' || checksum", "scan_root"})[0],
              (std::vector<std::string>{"'imported'", "1", "'" + fs::canonical(root_).native() + "'"}));
}

TEST_F(MediaScanRecording, AnEmptyFolderMarksEveryRowOfItsRootMissing) {
    write("a.jpg", "a");
    scan_ok(root_);
    fs::remove(root_ / "a.jpg");
    const auto summary = scan_ok(root_);
    // An empty folder gives an empty byType, not an error, and the scan stays complete.
    EXPECT_EQ(summary.total, 0u);
    EXPECT_TRUE(summary.by_type.empty());
    EXPECT_TRUE(summary.complete);
    EXPECT_EQ(summary.missing, 1u);
}

// ---- storing a reading of one file ------------------------------------------------------------

TEST_F(MediaScanRecording, StoringAReadingRefreshesTheRow) {
    const auto path = write("a.jpg", "contenu");
    scan_ok(root_);
    exec(*db_, "UPDATE media_files SET technical_score=0.3, duration_ms=5");
    // substr(1, 36) takes 36 characters after quote()'s opening quote, the id without quotes.
    const std::string id = test::dump_rows(*db_, "media_files", {"id"})[0][0].substr(1, 36);
    auto fingerprint = core::fingerprint_media_file(path);
    ASSERT_TRUE(fingerprint.has_value());
    // With the last field true the row's status becomes 'unqualified'; with it false, below, it
    // goes back to 'imported'.
    MediaMetadata metadata{*fingerprint, "R5", "2024-06-15 14:03:27", 60, 40, true};

    ASSERT_TRUE(test::succeeded(store_media_metadata(*db_, id, metadata)));
    // The reading matches the scanned content, so technical_score 0.3 stays.
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"camera_model", "width", "status", "technical_score"}),
              (test::Rows{{"'R5'", "60", "'unqualified'", "0.3"}}));

    // A repaired file read again: back to imported; a changed content clears the scores.
    write("a.jpg", "contenu réparé");
    // The new content gives a fingerprint unlike the stored one.
    auto repaired = core::fingerprint_media_file(path);
    ASSERT_TRUE(repaired.has_value());
    MediaMetadata again{*repaired, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    ASSERT_TRUE(test::succeeded(store_media_metadata(*db_, id, again)));
    // Changed content clears the scores and duration, and the absent optional fields are stored as
    // NULL.
    EXPECT_EQ(
        test::dump_rows(*db_, "media_files", {"camera_model", "width", "status", "technical_score", "duration_ms"}),
        (test::Rows{{"NULL", "NULL", "'imported'", "NULL", "NULL"}}));

    // Another written form of the same path passes; another file does not, and writes nothing. Where
    // names keep their letter case, a name that differs only by case is another file.
    again.fingerprint.path = dir_.path().native() + "/./Rushes//a.jpg";
    // The same path written with "." and a doubled slash is accepted for the row.
    EXPECT_TRUE(test::succeeded(store_media_metadata(*db_, id, again)));
    again.camera_model = "autre";
    std::vector<std::string> other_files = {(root_ / "b.jpg").native()};
    // A name that differs only by case is another file only where names keep their case.
    if (!platform::names_compare_without_case()) other_files.push_back(dir_.path().native() + "/RUSHES/A.JPG");
    for (const std::string& other : other_files) {
        again.fingerprint.path = other;
        // Each other path is refused with the changed-path message.
        EXPECT_EQ(store_media_metadata(*db_, id, again), std::unexpected(std::string(kMediaPathChangedMessage)))
            << other;
    }
    // An unknown row id gives the database layer's no-rows text.
    EXPECT_EQ(store_media_metadata(*db_, "absent", again), std::unexpected(std::string("Query returned no rows")));
    // camera_model is still NULL: none of the refused calls wrote "autre".
    EXPECT_EQ(test::dump_rows(*db_, "media_files", {"camera_model"}), (test::Rows{{"NULL"}}));
}

}  // namespace
}  // namespace zv::db
