/*
 * Checks, on Windows only, what the platform layer reports for real folders: the volume facts read
 * through an open folder handle, the list of removable drives, and the roaming application-data
 * folder. Folder handles come from held_folder. HeldFolderChain builds a deep chain of folders
 * through handles, and removes it the same way, so that a path past 260 units can be measured.
 * Under Wine, checks that need a physical disk or a working system query are skipped, after the
 * parts Wine supports have run.
 */
#if defined(_WIN32)

#include "platform/known_folder.hpp"
#include "platform/removable_volumes.hpp"
#include "platform/volume_facts.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

namespace zv::platform {
namespace {

// Wine's ntdll exports wine_get_version and a Windows ntdll does not, so finding that export marks
// a Wine process.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

Handle held_folder(const std::filesystem::path& path) {
    auto folder = nt_open_path(path, OpenMode::open_folder);
    // A failed open is recorded as a test failure, but an empty Handle is still returned, so the
    // caller's own assertions still run and report.
    EXPECT_TRUE(folder.has_value()) << error_text(folder.error());
    return folder ? std::move(*folder) : Handle();
}

TEST(VolumeFactsWindowsTest, AFolderOfTheSystemDriveHasFreeSpaceAndAFileSystem) {
    test::TempDir temp;
    const auto facts = read_volume_facts(held_folder(temp.path()), temp.path());
    ASSERT_TRUE(facts.has_value()) << error_text(facts.error());
    ASSERT_TRUE(facts->free_bytes.has_value());
    EXPECT_GT(*facts->free_bytes, 0u);
    ASSERT_TRUE(facts->file_system.has_value());
    EXPECT_FALSE(facts->file_system->empty());
    // Warnings are printed before any skip, so they show in the log even where the last checks are
    // skipped.
    for (const auto& warning : facts->warnings) {
        std::cout << "[ VOLUME   ] " << warning << "\n";
    }
    if (under_wine()) {
        GTEST_SKIP() << "Wine exposes no physical disk behind its drives (file system \"" << *facts->file_system
                     << "\"); the disk numbers of a volume are read on a real Windows";
    }
    // On a real Windows the temporary folder's volume must resolve fully: no warning, and at least
    // one disk number behind it.
    EXPECT_TRUE(facts->warnings.empty());
    EXPECT_FALSE(facts->disk_numbers.empty());
}

// Folders of 100-unit names made one inside the other through held handles, as deep as the system
// lets them be up to a path of `wanted_units`, and removed the same way, the deepest first: a path
// that long is not removed by its text.
class HeldFolderChain {
public:
    HeldFolderChain(const std::filesystem::path& top, std::size_t wanted_units) : path_(top) {
        held_.push_back(held_folder(top));
        // Each step adds a separator and a 100-unit name. With a top of 40 units the chain stops
        // after 49 folders at 4,989 units, because a 50th folder would reach 5,090.
        while (path_.native().size() + 1 + name_.size() <= wanted_units) {
            auto next = open_at(held_.back(), name_, OpenMode::create_folder);
            // A refused creation ends the chain where it stands. The test then checks that the
            // depth reached is still past MAX_PATH.
            if (!next) {
                std::cout << "[ VOLUME   ] deepest folder made: " << path_.native().size() << " units ("
                          << error_text(next.error()) << ")\n";
                return;
            }
            held_.push_back(std::move(*next));
            path_ /= name_;
        }
    }
    ~HeldFolderChain() {
        // Removal goes deepest first because a folder must be empty before it is deleted. The
        // handle at index 0 is the top, which is left for its owner to remove.
        while (held_.size() > 1) {
            held_.pop_back();
            // The child's handle has just been dropped, so the child is opened again by name,
            // relative to its parent, in the mode that allows deletion.
            if (auto movable = open_at(held_.back(), name_, OpenMode::movable_folder)) {
                static_cast<void>(delete_handle(*movable));
            }
        }
    }
    // Copying is refused so that no two objects tear down the same chain.
    HeldFolderChain(const HeldFolderChain&) = delete;
    HeldFolderChain& operator=(const HeldFolderChain&) = delete;

    const Handle& deepest() const { return held_.back(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::string name_ = std::string(100, 'd');
    std::vector<Handle> held_;
    std::filesystem::path path_;
};

// A folder far past the old limit of 260 units is measured through its handle as its top is. Wine
// may make folders only as deep as its Unix path allows: the test goes as deep as it lets, up to
// 5,000 units, and says where it stopped.
TEST(VolumeFactsWindowsTest, AFolderFarPastTheOldLimitIsMeasuredThroughItsHandle) {
    const test::TempDir temp;
    const HeldFolderChain deep(temp.path(), 5000);
    // Without passing MAX_PATH the test would not reach the long-path case it is named for.
    ASSERT_GT(deep.path().native().size(), std::size_t{MAX_PATH});

    const auto top = read_volume_facts(held_folder(temp.path()), temp.path());
    const auto bottom = read_volume_facts(deep.deepest(), deep.path());
    ASSERT_TRUE(top.has_value() && bottom.has_value());
    ASSERT_TRUE(bottom->free_bytes.has_value());
    EXPECT_GT(*bottom->free_bytes, 0u);
    ASSERT_TRUE(bottom->file_system.has_value()) << (bottom->warnings.empty() ? "" : bottom->warnings.front());
    // The deep folder lies on the same volume as its top, so both reads must name the same file
    // system.
    EXPECT_EQ(bottom->file_system, top->file_system);
    if (under_wine()) {
        GTEST_SKIP() << "Wine names no volume for a folder past 260 units (its GetFinalPathNameByHandleW fails there "
                        "with VOLUME_NAME_GUID): the support of a folder that deep is identified on a real Windows";
    }
    // On a real Windows the deep folder must resolve to the same disks and warnings as its top.
    EXPECT_EQ(bottom->disk_numbers, top->disk_numbers);
    EXPECT_EQ(bottom->warnings, top->warnings);
}

TEST(VolumeFactsWindowsTest, AnEmptyPathIsRefused) {
    const test::TempDir temp;
    // The handle is valid here. Only the empty path is refused, and with this exact message.
    const auto facts = read_volume_facts(held_folder(temp.path()), {});
    ASSERT_FALSE(facts.has_value());
    EXPECT_EQ(error_text(facts.error()), "cannot make an empty path absolute");
}

TEST(RemovableDrivesWindowsTest, TheQueryNeverFails) {
    if (under_wine()) {
        GTEST_SKIP() << "Wine's PowerShell is a stand-in without Get-CimInstance; the query runs on a real Windows "
                        "(its answer's parsing is tested on recorded answers)";
    }
    // The list has no error case, so an empty list passes. Each listed drive must be a drive root
    // that ends in a colon and a backslash.
    for (const auto& drive : list_removable_drives()) {
        EXPECT_TRUE(drive.mount_point.native().ends_with(L":\\"));
    }
}

TEST(KnownFolderWindowsTest, TheRoamingFolderIsAnAbsoluteFolderThatExists) {
    const auto folder = roaming_app_data_folder();
    ASSERT_TRUE(folder.has_value()) << error_text(folder.error());
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

}  // namespace
}  // namespace zv::platform

#endif
