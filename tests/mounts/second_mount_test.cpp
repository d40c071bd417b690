// A destination that lies inside the card, or around it, or holds a folder that leads back onto it,
// by a second road that no path text shows: the card's folder bound at another place, or the card's
// file system mounted at two places. The mounts are made in a mount namespace of this program's own,
// entered by main before any thread exists (a thread shares the namespace of the thread that made
// it), so that none of them reaches the machine or the suites that run beside this one.

#include "commands/backup.hpp"
#include "commands/operation_fixture.hpp"
#include "commands/studio_backup.hpp"
#include "commands/thumbnails.hpp"
#include "core/export_naming.hpp"
#include "core/media_sort.hpp"
#include "core/quarantine.hpp"
#include "host/child_process.hpp"
#include "platform/volume_facts.hpp"
#include "support/tree.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using namespace std::chrono_literals;

// Why no mount can be made here; empty once main has entered the program's own mount namespace.
std::string& cannot_mount() {
    static std::string reason = "the program's mount namespace was not entered";
    return reason;
}

std::string os_failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// A namespace of this process's own, whose mounts reach no other: "/" is made private, so that
// nothing mounted here spreads to the namespace it was copied from. Gives why not, or nothing.
std::string enter_own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        return os_failure("unshare(CLONE_NEWNS)");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return os_failure("making / private");
    }
    return {};
}

// A mount of the test, undone when the object goes, before the folders under it are removed.
class Mounted {
public:
    Mounted(const fs::path& what, const fs::path& where, const char* type, unsigned long flags) : where_(where) {
        if (mount(what.c_str(), where.c_str(), type, flags, nullptr) != 0) {
            failure_ = os_failure("mount " + what.string() + " at " + where.string());
        }
    }
    ~Mounted() {
        if (failure_.empty()) {
            umount2(where_.c_str(), MNT_DETACH);
        }
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    // Why the mount failed; empty when it was made.
    const std::string& failure() const { return failure_; }

private:
    fs::path where_;
    std::string failure_;
};

std::unique_ptr<Mounted> bind(const fs::path& folder, const fs::path& at) {
    fs::create_directories(at);
    return std::make_unique<Mounted>(folder, at, nullptr, MS_BIND);
}

// Runs a program to its end; why it failed, or nothing. Its first line of output goes to `line`.
std::string run_program(const std::string& program, const std::vector<std::string>& arguments,
                        std::string* line = nullptr) {
    if (access(program.c_str(), X_OK) != 0) {
        return "no program " + program;
    }
    zv::test::ChildProcess child(program, {}, arguments);
    if (line != nullptr) {
        *line = child.read_line(30s).value_or("");
    }
    if (child.wait_exit(60s) != 0) {
        return program + " failed: " + child.error_output();
    }
    return {};
}

// A small ext4 file system in an image file, on a loop device of its own, mounted at two places.
// The device is let go at once: the system frees it with its last mount, so it never outlives the
// test, even when the program dies.
class OneDeviceTwice {
public:
    OneDeviceTwice(const fs::path& image, const fs::path& first, const fs::path& second) {
        failure_ = run_program(ZV_MKE2FS_PROGRAM, {"-q", "-t", "ext4", image.string(), "8M"});
        std::string device;
        if (failure_.empty()) {
            failure_ = run_program(ZV_LOSETUP_PROGRAM, {"--find", "--show", image.string()}, &device);
        }
        if (!failure_.empty()) {
            return;
        }
        for (const auto& place : {first, second}) {
            fs::create_directories(place);
            mounts_.push_back(std::make_unique<Mounted>(device, place, "ext4", 0));
            if (failure_.empty()) {
                failure_ = mounts_.back()->failure();
            }
        }
        (void)run_program(ZV_LOSETUP_PROGRAM, {"--detach", device});
    }

    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
    std::vector<std::unique_ptr<Mounted>> mounts_;
};

// Every destination on an ample volume, whatever machine runs the test.
class AmpleVolume final : public platform::VolumeFactsSource {
public:
    platform::IoResult<platform::VolumeFacts> read(const platform::Handle&, const fs::path&) const override {
        return platform::VolumeFacts{1ULL << 40, "NTFS", {1}, {}};
    }
};

// A folder path more than 4,096 bytes long below `top`, of folders with 100-character names.
fs::path deep_below(const fs::path& top, std::size_t bytes) {
    const std::string name(100, 'd');
    fs::path path = top;
    while (path.native().size() < bytes) {
        path /= name;
    }
    return path;
}

// What stands in the folders a refused run must leave alone, read before and after it.
std::map<fs::path, std::set<std::string>> trees_of(const std::vector<fs::path>& folders) {
    std::map<fs::path, std::set<std::string>> trees;
    for (const auto& folder : folders) {
        trees[folder] = zv::test::tree_of(folder);
    }
    return trees;
}

// What a backup with one destination said of each file: its status, then its error when it has one.
std::map<std::string, std::string> outcomes_of(const db::ManagedOperation& backup) {
    std::map<std::string, std::string> outcomes;
    const auto summary = Value::parse(backup.summary_json.value_or("null"));
    if (!summary.is_object()) {
        return outcomes;
    }
    for (const auto& file : summary.at("files")) {
        const auto& dest = file.at("dests").at(0);
        std::string outcome = dest.at("status").get<std::string>();
        if (!dest.at("error").is_null()) {
            outcome += " " + dest.at("error").get<std::string>();
        }
        outcomes[file.at("relPath").get<std::string>()] = std::move(outcome);
    }
    return outcomes;
}

// A photo as a camera writes it: a 1200×800 JPEG tagged with the camera's make and model.
std::string write_camera_photo(const fs::path& photo) {
    fs::create_directories(photo.parent_path());
    auto failure = run_program("/usr/bin/convert",
                               {"-size", "1200x800", "gradient:orange-navy", "-quality", "90", photo.string()});
    if (failure.empty()) {
        failure = run_program("/usr/bin/exiftool",
                              {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS R6", photo.string()});
    }
    return failure;
}

// The refusal of a folder that leads out of the root a tool writes into.
std::string refusal_of(const fs::path& folder) { return "Répertoire ou jonction refusé : " + folder.string(); }

// An expected refusal, or nothing for a destination that is accepted.
using Refusal = std::optional<std::string>;

class SecondRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cannot_mount().empty()) {
            GTEST_SKIP() << "needs the right to mount (CAP_SYS_ADMIN) to make a second road to a folder: "
                         << cannot_mount();
        }
    }

    db::ManagedOperation run(std::string_view command, const Value& arguments) {
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, arguments);
    }

    // The card backup, both through the direct destination check (of the last destination) and
    // through the whole command; a refusal must leave `untouched` as it was.
    void expect_backup(const fs::path& card, const std::vector<fs::path>& destinations, const Refusal& checked,
                       const Refusal& run_refused, const std::vector<fs::path>& untouched) {
        const auto check = check_backup_destination(card.string(), destinations.back().string());
        EXPECT_EQ(check ? Refusal() : Refusal(check.error()), checked) << "check_backup_destination";

        Value listed = Value::array();
        for (const auto& destination : destinations) {
            listed.push_back(destination.string());
        }
        const auto before = trees_of(untouched);
        const auto backed_up = run("run_backup", Value{{"source", card.string()}, {"destinations", listed}});
        if (run_refused) {
            EXPECT_EQ(backed_up.status, "error");
            EXPECT_EQ(backed_up.error_message, *run_refused);
            EXPECT_EQ(trees_of(untouched), before) << "nothing written";
        } else {
            EXPECT_EQ(backed_up.status, "done") << backed_up.error_message.value_or("");
            EXPECT_EQ(zv::test::read_file(destinations.back() / "DCIM" / "IMG_0001.JPG"), "la sortie de l'église");
        }
    }

    test::Application app_;
    test::OperationEnds ends_{app_.events};
    const platform::ScopedVolumeFactsSource volumes_{std::make_shared<AmpleVolume>()};
    int requests_ = 0;
    // The card lies in a folder of its own, so that the folder around it can be bound elsewhere.
    const fs::path home_ = app_.dir / "maison";
    const fs::path card_ = home_ / "carte";
    const fs::path backup_ = app_.dir / "sauvegarde";
    const fs::path elsewhere_ = app_.dir / "ailleurs";
};

TEST_F(SecondRoad, TheCardBackupRefusesADestinationThatOverlapsTheCardThroughABindMount) {
    app_.dir.write("maison/carte/DCIM/IMG_0001.JPG", "la sortie de l'église");
    app_.dir.write("maison/carte/DCIM/IMG_0002.JPG", "le bal");
    fs::create_directories(backup_);
    fs::create_directories(elsewhere_);
    const fs::path card_again = app_.dir / "carte-bis";
    const fs::path home_again = app_.dir / "maison-bis";
    const fs::path backup_again = app_.dir / "sauvegarde-bis";
    const fs::path elsewhere_again = app_.dir / "ailleurs-bis";
    const std::array mounts{bind(card_, card_again), bind(home_, home_again), bind(backup_, backup_again),
                            bind(elsewhere_, elsewhere_again)};
    for (const auto& made : mounts) {
        ASSERT_EQ(made->failure(), "");
    }
    const fs::path deep = deep_below(card_again / "DCIM", 5000);
    ASSERT_GT(deep.native().size(), 4096U);
    const std::string inside = "BACKUP_DEST_EQUALS_SOURCE";
    const struct {
        const char* name;
        std::vector<fs::path> destinations;
        Refusal checked;
        Refusal run_refused;
    } cases[] = {
        {"the card bound at a second place, a backup folder not made yet below it",
         {card_again / "DCIM" / "sauvegarde"},
         inside,
         inside},
        {"the second place itself", {card_again}, inside, inside},
        {"a folder of the card, there already, by the second road", {card_again / "DCIM"}, inside, inside},
        {"a backup folder of 5,000 bytes below the second place, not made yet", {deep}, inside, inside},
        {"the folder around the card bound elsewhere: the card inside the destination", {home_again}, inside, inside},
        {"two destinations, one folder by two roads",
         {backup_, backup_again / "jour1"},
         {},
         "BACKUP_DESTINATIONS_OVERLAP"},
        {"an unrelated folder bound at another place", {elsewhere_again / "sauvegarde"}, {}, {}},
        {"an unrelated folder", {elsewhere_ / "jour2"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_backup(card_, c.destinations, c.checked, c.run_refused, {home_, backup_});
    }
}

// Every tool asks the same question of its folders: the sort simulation stands for them.
TEST_F(SecondRoad, TheSortRefusesADestinationThatOverlapsTheSourceThroughABindMount) {
    app_.dir.write("maison/carte/DCIM/IMG_0001.JPG", "la sortie de l'église");
    const fs::path card_again = app_.dir / "carte-bis";
    const fs::path home_again = app_.dir / "maison-bis";
    const std::array mounts{bind(card_, card_again), bind(home_, home_again)};
    for (const auto& made : mounts) {
        ASSERT_EQ(made->failure(), "");
    }
    for (const fs::path& destination : {card_again / "tri", home_again}) {
        SCOPED_TRACE(destination.string());
        const auto planned = run("plan_media_sort", Value{{"source", card_.string()}, {"dest", destination.string()}});
        EXPECT_EQ(planned.status, "error");
        EXPECT_EQ(planned.error_message, std::string("Simulation impossible : DEST_EQUALS_SOURCE"));
    }
}

// The destination itself is apart from the card, but a folder inside it leads back onto the card:
// the card's own files must not count as copies of themselves, and nothing may be written on the
// card through that folder, not even a folder.
TEST_F(SecondRoad, TheCardBackupRefusesAFolderOfTheDestinationThatLeadsOntoTheCard) {
    app_.dir.write("maison/carte/DCIM/IMG_0001.JPG", "la sortie de l'église");
    app_.dir.write("maison/carte/DCIM/100CANON/IMG_0002.JPG", "le bal");
    app_.dir.write("maison/carte/AUTRE/LISEZMOI.TXT", "réglages du boîtier");
    const struct {
        const char* name;
        fs::path bound;  // the card's folder found again at the destination's DCIM
    } cases[] = {
        {"the card's own DCIM", card_ / "DCIM"},
        {"another folder of the card", card_ / "AUTRE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = app_.dir / ("sauvegarde-" + c.bound.filename().string());
        const auto inner = bind(c.bound, destination / "DCIM");
        ASSERT_EQ(inner->failure(), "");
        const auto card_before = zv::test::tree_of(card_);

        const auto backed_up = run(
            "run_backup", Value{{"source", card_.string()}, {"destinations", Value::array({destination.string()})}});

        EXPECT_EQ(backed_up.status, "partial") << backed_up.error_message.value_or("");
        const std::string refused = "copy_failed Répertoire ou jonction refusé : " + (destination / "DCIM").string();
        const std::map<std::string, std::string> expected{
            {"AUTRE/LISEZMOI.TXT", "verified"},
            {"DCIM/100CANON/IMG_0002.JPG", refused},
            {"DCIM/IMG_0001.JPG", refused},
        };
        EXPECT_EQ(outcomes_of(backed_up), expected);
        EXPECT_EQ(zv::test::tree_of(card_), card_before) << "nothing written on the card";
    }
}

// The sort writes below its destination by path: a category folder that leads back into the source
// is refused the same way, whether the file would be copied or moved.
TEST_F(SecondRoad, TheSortRefusesACategoryFolderThatLeadsIntoTheSource) {
    app_.dir.write("maison/carte/DCIM/IMG_0001.JPG", "la sortie de l'église");
    fs::create_directories(card_ / "AUTRE");
    const struct {
        const char* name;
        fs::path bound;  // the source's folder found again at the destination's PHOTOS_JPG
        bool move;
    } cases[] = {
        {"the source's own folder, moved", card_ / "DCIM", true},
        {"another folder of the source, copied", card_ / "AUTRE", false},
        {"another folder of the source, moved", card_ / "AUTRE", true},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = app_.dir / ("tri-" + std::to_string(++made));
        const auto inner = bind(c.bound, destination / "PHOTOS_JPG");
        ASSERT_EQ(inner->failure(), "");
        const auto card_before = zv::test::tree_of(card_);

        const auto plan = core::build_sort_plan(card_, destination);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        const auto report =
            core::execute_sort_plan(*plan, c.move, [](const fs::path&) -> platform::IoResult<void> { return {}; });

        ASSERT_TRUE(report.has_value()) << report.error();
        ASSERT_EQ(report->results.size(), 1U);
        EXPECT_EQ(report->results[0].error, std::optional<std::string>("Répertoire ou jonction refusé : " +
                                                                       (destination / "PHOTOS_JPG").string()));
        EXPECT_EQ(zv::test::tree_of(card_), card_before) << "nothing written on the source";
    }
}

// Every folder a tool opens or makes below the root it writes into follows the rule of the card
// backup's folders: the sort's journal folder, bound onto a folder of the card after the
// simulation, is refused before the journal is made, whether the files would be copied or moved.
TEST_F(SecondRoad, TheSortRefusesAJournalFolderThatLeadsOntoTheSource) {
    ASSERT_EQ(write_camera_photo(card_ / "DCIM" / "100CANON" / "IMG_0001.JPG"), "");
    fs::create_directories(card_ / "MISC");
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const fs::path destination = app_.dir / (move ? "tri-deplace" : "tri-copie");
        const auto plan = core::build_sort_plan(card_, destination);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        const fs::path journals = destination / core::kSortSessionsFolder;
        const auto bound = bind(card_ / "MISC", journals);
        ASSERT_EQ(bound->failure(), "");
        const auto card_before = zv::test::tree_of(card_);

        const auto report =
            core::execute_sort_plan(*plan, move, [](const fs::path&) -> platform::IoResult<void> { return {}; });

        ASSERT_FALSE(report.has_value());
        EXPECT_EQ(report.error(), refusal_of(journals));
        EXPECT_EQ(zv::test::tree_of(card_), card_before) << "nothing written on the source";
    }
}

// The quarantine's restore writes its journal below the session it restores from.
TEST_F(SecondRoad, TheQuarantineRestoreRefusesAJournalFolderThatLeadsOntoTheSource) {
    ASSERT_EQ(write_camera_photo(card_ / "DCIM" / "100CANON" / "IMG_0001.JPG"), "");
    fs::create_directories(card_ / "DCIM" / "COPIE");
    fs::copy_file(card_ / "DCIM" / "100CANON" / "IMG_0001.JPG", card_ / "DCIM" / "COPIE" / "IMG_0001.JPG");
    fs::create_directories(card_ / "MISC");
    const auto quarantined = run("quarantine_duplicates",
                                 Value{{"sourceFolder", card_.string()},
                                       {"files", Value::array({(card_ / "DCIM" / "COPIE" / "IMG_0001.JPG").string()})},
                                       {"quarantineDir", (app_.dir / "quarantaine").string()}});
    ASSERT_EQ(quarantined.status, "done") << quarantined.error_message.value_or("");
    const fs::path session =
        Value::parse(quarantined.summary_json.value_or("null")).at("quarantineDir").get<std::string>();
    const fs::path restores = session / core::kQuarantineMetadataFolder / core::kQuarantineRestoresFolder;
    const auto bound = bind(card_ / "MISC", restores);
    ASSERT_EQ(bound->failure(), "");
    const auto card_before = zv::test::tree_of(card_);

    const auto restored =
        run("restore_quarantine", Value{{"sessionDir", session.string()}, {"sourceFolder", card_.string()}});

    EXPECT_EQ(restored.status, "error");
    EXPECT_THAT(restored.error_message.value_or(""), ::testing::HasSubstr(refusal_of(restores)));
    EXPECT_EQ(zv::test::tree_of(card_), card_before) << "nothing written on the source";
}

// The album's chapter folders lie below its destination: one that leads onto the card is refused,
// while a destination that is itself a mount point, as an external drive is, takes the album whole.
TEST_F(SecondRoad, TheAlbumExportRefusesAChapterFolderThatLeadsOntoTheCard) {
    const fs::path selection = app_.dir / "selection";
    ASSERT_EQ(write_camera_photo(selection / "IMG_0001.JPG"), "");
    ASSERT_EQ(write_camera_photo(selection / "IMG_0002.JPG"), "");
    ASSERT_EQ(write_camera_photo(card_ / "DCIM" / "100CANON" / "IMG_0101.JPG"), "");
    const Value pictures = Value::array({(selection / "IMG_0001.JPG").string(), (selection / "IMG_0002.JPG").string()});
    const auto export_album_into = [&](const fs::path& album) {
        const auto exported =
            run("export_album", Value{{"sourceFolder", selection.string()},
                                      {"chapters", Value::array({Value{{"name", "Cérémonie"}, {"files", pictures}}})},
                                      {"dest", album.string()}});
        return Value::parse(exported.summary_json.value_or("null"));
    };

    const fs::path album = app_.dir / "album";
    const fs::path chapter = album / core::album_chapter_folder(1, "Cérémonie");
    {
        const auto bound = bind(card_ / "DCIM" / "100CANON", chapter);
        ASSERT_EQ(bound->failure(), "");
        const auto card_before = zv::test::tree_of(card_);
        const auto summary = export_album_into(album);
        ASSERT_TRUE(summary.is_object());
        EXPECT_EQ(summary.at("copied"), 0);
        ASSERT_EQ(summary.at("errors").size(), 2U);
        for (const auto& error : summary.at("errors")) {
            EXPECT_EQ(error.at("message"), refusal_of(chapter));
        }
        EXPECT_EQ(zv::test::tree_of(card_), card_before) << "nothing written on the card";
    }
    const fs::path drive = app_.dir / "disque-externe";
    fs::create_directories(drive);
    const auto mounted = bind(drive, app_.dir / "album-sur-disque");
    ASSERT_EQ(mounted->failure(), "");
    const auto summary = export_album_into(app_.dir / "album-sur-disque");
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary.at("copied"), 2);
    EXPECT_EQ(zv::test::tree_of(drive).size(), 3U) << "the chapter's folder and its two pictures";
}

// The data folder is the program's own root: its thumbnail cache and its scratch folder, bound onto
// a folder of the card, are refused before anything is made or changed there.
TEST_F(SecondRoad, TheDataFoldersOwnFoldersThatLeadOntoTheCardAreRefused) {
    const fs::path photo = card_ / "DCIM" / "100CANON" / "IMG_0001.JPG";
    ASSERT_EQ(write_camera_photo(photo), "");
    fs::create_directories(card_ / "MISC");
    fs::permissions(card_ / "MISC", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const fs::path data = app_.dir.path();
    {
        const auto bound = bind(card_ / "MISC", data / ".studio-cache");
        ASSERT_EQ(bound->failure(), "");
        const auto card_before = zv::test::tree_of(card_);
        const auto thumbnail =
            get_media_thumbnail(app_.state, photo.string(), "photo", "JPG", fs::file_size(photo), data);
        ASSERT_TRUE(thumbnail.has_value()) << thumbnail.error();
        EXPECT_EQ(thumbnail->text, "null");
        EXPECT_EQ(zv::test::tree_of(card_), card_before) << "no thumbnail written on the card";
    }
    {
        const auto bound = bind(card_ / "MISC", data / "scratch");
        ASSERT_EQ(bound->failure(), "");
        const auto card_before = zv::test::tree_of(card_);
        fs::create_directories(app_.dir / "sauvegardes");
        const auto exported = export_studio_backup(app_.state, (app_.dir / "sauvegardes").string());
        ASSERT_FALSE(exported.has_value());
        EXPECT_THAT(exported.error(), ::testing::HasSubstr(refusal_of(data / "scratch")));
        EXPECT_EQ(zv::test::tree_of(card_), card_before) << "nothing written on the card";
        EXPECT_EQ(fs::status(card_ / "MISC").permissions() & fs::perms::all,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec)
            << "the card's folder keeps its rights";
    }
}

TEST_F(SecondRoad, TheCardBackupRefusesADestinationOnTheCardsFileSystemMountedAgainElsewhere) {
    const fs::path first = app_.dir / "disque-a";
    const fs::path second = app_.dir / "disque-b";
    const OneDeviceTwice disk(app_.dir / "carte.ext4", first, second);
    if (!disk.failure().empty()) {
        GTEST_SKIP() << "needs a loop device to mount one file system at two places: " << disk.failure();
    }
    const fs::path card = first / "carte";
    fs::create_directories(card / "DCIM");
    std::ofstream(card / "DCIM" / "IMG_0001.JPG") << "la sortie de l'église";
    const std::string inside = "BACKUP_DEST_EQUALS_SOURCE";
    for (const fs::path& destination : {second / "carte" / "sauvegarde", second}) {
        SCOPED_TRACE(destination.string());
        expect_backup(card, {destination}, inside, inside, {first});
    }
}

}  // namespace
}  // namespace zv::commands

int main(int argc, char** argv) {
    // First of all: the namespace is entered by the calling thread alone, and only the threads made
    // after it share it.
    zv::commands::cannot_mount() = zv::commands::enter_own_mount_namespace();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
