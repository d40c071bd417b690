/*
 * Exercises the card backup command end to end against a test application whose volume facts
 * report 2^40 free bytes on an NTFS volume of disk 1 for any destination, so only the card's
 * content and the chosen destinations decide each outcome. The fixture creates the card folder and
 * turns destination lists into the command's JSON arguments. It then either drives a managed
 * operation through to its stored end, or calls the long command's body directly under an
 * operation id the catalogue lacks. The tests check the copied files, the operations and reports
 * rows, refusals made before any copy, and the listing of removable volumes.
 */
#include "commands/backup.hpp"

#include "commands/operations.hpp"
#include "json/record.hpp"
#include "operation_fixture.hpp"

#include "app/command_table.hpp"
#include "platform/volume_facts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Equals 1099511627776 bytes, the freeBytes value that appears in the stored summary below.
constexpr std::uint64_t kTiB = 1ULL << 40;

// Every destination on an ample NTFS volume of disk 1, whatever machine runs the test.
class AmpleVolume final : public platform::VolumeFactsSource {
public:
    // Ignores both the handle and the path, so every destination the backup inspects gets the same
    // free space, file system and single disk number.
    platform::IoResult<platform::VolumeFacts> read(const platform::Handle&, const fs::path&) const override {
        return platform::VolumeFacts{kTiB, "NTFS", {1}, {}};
    }
};

class BackupCommand : public ::testing::Test {
protected:
    // The body runs after the members are initialised in declaration order, so card_ already names
    // app_.dir / carte, and the card folder exists even when a test writes no file into it.
    BackupCommand() { fs::create_directories(card_); }

    // Source is always the card, and destinations become a string array in the order given; an
    // empty vector yields an empty array, which the command refuses.
    Value arguments(const std::vector<fs::path>& destinations) const {
        Value list = Value::array();
        for (const auto& folder : destinations) {
            list.push_back(folder.string());
        }
        return Value{{"source", card_.string()}, {"destinations", list}};
    }

    // The whole road: started as a managed operation, run in the background, stored.
    db::ManagedOperation back_up(const std::vector<fs::path>& destinations, std::optional<std::string> project) {
        // The project is passed through unchanged, so nullopt ends as a NULL project_id in the
        // reports row, as the partial-backup test checks.
        return test::run_managed_to_end(app_, ends_, "req-1", "run_backup", arguments(destinations),
                                        std::move(project));
    }

    // The body alone, for an operation id that the catalogue may not hold.
    db::OperationOutcome run(const Value& args, std::string operation_id = "op-absente") {
        // Runs the long command's body with project p1 without starting an operation, so with the
        // default id nothing can be journalled: validation errors come back first, and a backup
        // that passes them fails only when recording.
        return run_long_command(app_.context(), std::move(operation_id), "p1", app::find_long_command("run_backup"),
                                args);
    }

    // Declared before ends_, which listens on app_.events, and before the paths built from
    // app_.dir, because members initialise in declaration order.
    test::Application app_;
    test::OperationEnds ends_{app_.events};
    // Kept as a member so that volume reads made during each test go through AmpleVolume rather
    // than the machine's disks.
    const platform::ScopedVolumeFactsSource volumes_{std::make_shared<AmpleVolume>()};
    const fs::path card_ = app_.dir / "carte";
    const fs::path destination_ = app_.dir / "sauvegarde";
};

TEST_F(BackupCommand, RecordsTheModuleAndAReportHoldingTheSummaryInItsDeclaredOrder) {
    app_.dir.write("carte/a.txt", "x");

    // Project p1 becomes the report's project_id, the first word of the checked row.
    const auto operation = back_up({destination_}, "p1");

    EXPECT_EQ(operation.status, "done");
    EXPECT_EQ(zv::test::read_file(destination_ / "a.txt"), "x");
    EXPECT_EQ(app_.quoted("SELECT module_name || '/' || operation_type FROM operations"),
              "'secure_card_backup/run_backup'");
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "1");
    // The title carries the file count, written as 1 fichiers even for a single file.
    EXPECT_EQ(app_.quoted("SELECT project_id || ' ' || report_type || ' ' || title FROM reports"),
              "'p1 backup Sauvegarde carte — 1 fichiers'");
    // Compared as text against the stored row, so the key order in the report counts, while the
    // operation's summary is compared after parsing, where order does not.
    const std::string summary =
        R"({"source":")" + card_.string() + R"(","destinations":[")" + destination_.string() +
        R"("],"totalFiles":1,"inventoryComplete":true,"issues":[],"safe":1,"failed":0,"files":[{"relPath":"a.txt",)"
        R"("sizeBytes":1,"sourceChecksum":"2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881",)"
        R"("dests":[{"destIndex":0,"status":"verified","error":null}]}],"storageChecks":[{"path":")" +
        destination_.string() +
        R"(","freeBytes":1099511627776,"requiredBytes":67108866,"fileSystem":"NTFS","diskNumbers":[1],)"
        R"("status":"ready","message":"Espace disponible contrôlé ; numéros de disques Windows observés, )"
        R"(indépendance physique non prouvée"}]})";
    EXPECT_EQ(app_.quoted("SELECT content_json FROM reports"), "'" + summary + "'");
    EXPECT_EQ(Value::parse(operation.summary_json.value()), Value::parse(summary)) << "the result is the summary";
    const auto progress = Value::parse(operation.progress_json.value());
    // Only the total is checked here; progress is stored on the operation as JSON.
    EXPECT_EQ(progress["total"], 1) << "the worker's progress reaches the operation";
}

TEST_F(BackupCommand, AProblemWithOneFileStillRecordsAndEndsPartial) {
    app_.dir.write("carte/DCIM/IMG_0001.JPG", "nouvelle");
    app_.dir.write("carte/DCIM/IMG_0002.JPG", "photo");
    // The destination already holds a different IMG_0001.JPG, which the backup must leave
    // untouched, so that file fails while IMG_0002 copies and the operation ends partial rather
    // than failed.
    app_.dir.write("sauvegarde/DCIM/IMG_0001.JPG", "ancienne");

    // Without a project, quote(project_id) below reads NULL.
    const auto operation = back_up({destination_}, std::nullopt);

    EXPECT_EQ(operation.status, "partial");
    EXPECT_EQ(zv::test::read_file(destination_ / "DCIM" / "IMG_0001.JPG"), "ancienne");
    EXPECT_EQ(app_.quoted("SELECT module_name FROM operations"), "'secure_card_backup'");
    EXPECT_EQ(app_.quoted("SELECT quote(project_id) || ' ' || title FROM reports"),
              "'NULL Sauvegarde carte — 2 fichiers'");
}

TEST_F(BackupCommand, RefusesBeforeCopyingAndRecordsNothing) {
    app_.dir.write("carte/a.txt", "x");
    const auto file = app_.dir.write("fichier.txt", "pas un dossier");
    const fs::path valid = app_.dir / "valide";
    // Several cases would break more than one rule, and each one shows which check wins: a bad
    // source before the destinations, the destination count before any path is examined, and the
    // overlap check last, in the worker.
    const struct {
        const char* name;
        Value arguments;
        std::string error;
    } cases[] = {
        {"a source that is a file, before the destinations are looked at",
         Value{{"source", file.string()}, {"destinations", Value::array()}},
         "La source n'est pas un dossier accessible"},
        {"a source that does not exist", Value{{"source", (app_.dir / "absente").string()}, {"destinations", {valid}}},
         "La source n'est pas un dossier accessible"},
        {"no destination", arguments({}), "Choisissez au moins une destination"},
        {"one destination inside the card", arguments({valid, card_ / "copie"}), "BACKUP_DEST_EQUALS_SOURCE"},
        {"three destinations", arguments({valid, app_.dir / "b", app_.dir / "c"}),
         "Choisissez une ou deux destinations non vides"},
        {"three destinations, the count refused before any destination is checked",
         arguments({valid, card_ / "copie", app_.dir / "lien-absent" / ".." / "c"}),
         "Choisissez une ou deux destinations non vides"},
        {"overlapping destinations, refused by the worker", arguments({valid, valid / "x"}),
         "BACKUP_DESTINATIONS_OVERLAP"},
    };
    // Every case goes through run, so nothing is journalled; valid appears in most destination
    // lists and is never created, showing that each refusal comes before any copy.
    for (const auto& c : cases) {
        const auto outcome = run(c.arguments);
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error(), c.error) << c.name;
        EXPECT_FALSE(fs::exists(valid)) << c.name;
    }
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "0");
}

TEST_F(BackupCommand, KeepsTheCopiesWhenRecordingFails) {
    app_.dir.write("carte/a.txt", "x");

    // With op-absente no operation exists, so the copy is made and only the journal refuses;
    // destination_ is left holding a.txt.
    const auto without_operation = run(arguments({destination_}));
    ASSERT_FALSE(without_operation.has_value());
    EXPECT_EQ(without_operation.error(), db::kModuleJournalRefusedMessage);
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "0") << "no report without its module record";

    // Poisoning the catalogue makes recording fail for another reason, and the error returned is
    // the lock's own message.
    test::poison(*app_.state.catalogue);
    const fs::path other = app_.dir / "autre";
    const auto poisoned = run(arguments({other}));
    ASSERT_FALSE(poisoned.has_value());
    EXPECT_EQ(poisoned.error(), "poisoned lock: another task failed inside");
    // Both refused runs kept their copies: the first one in destination_ and the second one in
    // other.
    EXPECT_EQ(zv::test::read_file(destination_ / "a.txt"), "x");
    EXPECT_EQ(zv::test::read_file(other / "a.txt"), "x");
}

TEST(CheckBackupDestination, AcceptsASeparateFolderAndRefusesOneInsideTheSource) {
    const zv::test::TempDir dir;
    const auto card = (dir / "carte").string();
    EXPECT_TRUE(check_backup_destination(card, (dir / "sauvegarde").string()).has_value());
    EXPECT_EQ(check_backup_destination(card, (dir / "carte" / "copie").string()).error(), "BACKUP_DEST_EQUALS_SOURCE");
    // A destination that encloses the card is refused with the same code as one placed inside it.
    EXPECT_EQ(check_backup_destination(card, dir.path().string()).error(), "BACKUP_DEST_EQUALS_SOURCE");
}

TEST(RemovableVolumes, AreListedInGigabytesWithATrimmedLabel) {
    const struct {
        platform::RemovableDrive drive;
        // Sizes are divided by 10^9 bytes, so 32'000'000'000 gives 32 and 1 byte gives 1e-9; blank
        // or whitespace-only labels become (sans nom), and missing sizes become 0.
        RemovableVolume volume;
    } cases[] = {
        {{"/media/studio/CARTE", "  CARTE ", 32'000'000'000, 20'500'000'000},
         {"/media/studio/CARTE", "CARTE", 32, 20.5}},
        {{"/media/studio/sd", "", 1'234'567'891, 1}, {"/media/studio/sd", "(sans nom)", 1.234567891, 1e-9}},
        {{"/mnt/vide", " \t", std::nullopt, std::nullopt}, {"/mnt/vide", "(sans nom)", 0, 0}},
        // The numbers of the Windows query's answer are taken as they were written.
        {{"E:\\", "CARTE", -5, 20'500'000'000.5}, {"E:\\", "CARTE", -5e-9, 20.5000000005}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(removable_volume_of(c.drive), c.volume) << c.drive.mount_point;
    }
    // A whole-number size is written with a decimal point, 32.0, and the keys come out as path,
    // label, sizeGb, freeGb.
    EXPECT_EQ(json::write_record(std::vector<RemovableVolume>{removable_volume_of(cases[0].drive)}),
              R"([{"path":"/media/studio/CARTE","label":"CARTE","sizeGb":32.0,"freeGb":20.5}])");
}

TEST(RemovableVolumes, TheCommandRepliesWithAJsonArrayOfThisMachinesDrives) {
    // Runs against the real machine's drives, so only the reply's shape is checked: a JSON array,
    // which may be empty.
    const auto reply = list_removable_volumes();
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(Value::parse(*reply).is_array()) << *reply;
}

}  // namespace
}  // namespace zv::commands
