#include "commands/backup.hpp"

#include "json/value.hpp"
#include "operation_fixture.hpp"
#include "platform/volume_facts.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Every destination on an ample NTFS volume of disk 1, so that neither room nor support makes a
// backup partial here: only what the card's inventory met does.
class RoomyCardDestination final : public platform::VolumeFactsSource {
public:
    platform::IoResult<platform::VolumeFacts> read(const platform::Handle&, const fs::path&) const override {
        return platform::VolumeFacts{1ULL << 40, "NTFS", {1}, {}};
    }
};

// A card holding one photo that copies cleanly and, but for the first case, one entry that its
// inventory cannot take in.
struct CardEntryCase {
    const char* name;
    const char* entry;       // below the card; empty when the card holds nothing else
    const char* issue_code;  // the inventory's issue for the entry; empty when it is complete
    const char* status;      // of the operation, as recorded
    bool locked;             // the entry is a folder no one but root may enter
    void (*make)(const fs::path& entry, const fs::path& outside);
};

std::ostream& operator<<(std::ostream& out, const CardEntryCase& card) { return out << card.name; }

const CardEntryCase kCardEntryCases[] = {
    {"complete", "", "", "done", false, [](const fs::path&, const fs::path&) {}},
    {"unreadable_folder", "DCIM/VERROUILLE", "DIRECTORY_UNREADABLE", "partial", true,
     [](const fs::path& entry, const fs::path&) {
         fs::create_directories(entry);
         std::ofstream(entry / "IMG_0002.JPG") << "jamais vue";
         fs::permissions(entry, fs::perms::none);
     }},
    {"link_to_a_folder_outside", "DCIM/ailleurs", "LINK_REFUSED", "partial", false,
     [](const fs::path& entry, const fs::path& outside) { fs::create_directory_symlink(outside, entry); }},
};

class BackupOfIncompleteCard : public ::testing::TestWithParam<CardEntryCase> {
protected:
    test::Application app_;
    test::OperationEnds ends_{app_.events};
    const platform::ScopedVolumeFactsSource volumes_{std::make_shared<RoomyCardDestination>()};
    const fs::path card_ = app_.dir / "carte";
    const fs::path outside_ = app_.dir / "hors-carte";
    const fs::path destination_ = app_.dir / "sauvegarde";
};

// The operation and its report say what the inventory missed: a backup that left part of the card
// unseen is never recorded as done, though every file it saw is safe.
TEST_P(BackupOfIncompleteCard, IsNeverRecordedAsDone) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << zv::test::kNoLinksHere << "; no Unix permissions";
#else
    const CardEntryCase& card = GetParam();
    if (card.locked && ::geteuid() == 0) {
        GTEST_SKIP() << "root enters a folder whatever its permissions";
    }
    app_.dir.write("carte/DCIM/IMG_0001.JPG", "photo");
    app_.dir.write("hors-carte/IMG_9999.JPG", "pas de la carte");
    const fs::path entry = card_ / card.entry;
    card.make(entry, outside_);

    Value destinations = Value::array();
    destinations.push_back(destination_.string());
    const Value arguments{{"source", card_.string()}, {"destinations", destinations}};
    const auto operation = test::run_managed_to_end(app_, ends_, "req-1", "run_backup", arguments);
    if (card.locked) {
        fs::permissions(entry, fs::perms::owner_all);  // for the temporary folder's removal
    }

    EXPECT_EQ(operation.status, card.status);
    const Value summary = Value::parse(operation.summary_json.value());
    EXPECT_EQ(summary["totalFiles"], 1);
    EXPECT_EQ(summary["safe"], 1);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["storageChecks"][0]["status"], "ready");
    const bool complete = std::string(card.issue_code).empty();
    EXPECT_EQ(summary["inventoryComplete"], complete);
    if (complete) {
        EXPECT_TRUE(summary["issues"].empty());
    } else {
        ASSERT_EQ(summary["issues"].size(), 1u);
        EXPECT_EQ(summary["issues"][0]["path"], entry.string());
        EXPECT_EQ(summary["issues"][0]["code"], card.issue_code);
        EXPECT_FALSE(fs::exists(fs::symlink_status(destination_ / card.entry))) << "nothing of it reaches the copy";
    }
    const std::string report = app_.quoted("SELECT content_json FROM reports");
    ASSERT_GE(report.size(), 2u) << report;
    EXPECT_EQ(Value::parse(report.substr(1, report.size() - 2)), summary) << "the report keeps the same summary";
#endif
}

INSTANTIATE_TEST_SUITE_P(CardEntries, BackupOfIncompleteCard, ::testing::ValuesIn(kCardEntryCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace zv::commands
