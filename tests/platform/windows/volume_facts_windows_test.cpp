#if defined(_WIN32)

#include "platform/known_folder.hpp"
#include "platform/removable_volumes.hpp"
#include "platform/volume_facts.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>

namespace zv::platform {
namespace {

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(VolumeFactsWindowsTest, AFolderOfTheSystemDriveHasFreeSpaceAndAFileSystem) {
    test::TempDir temp;
    const auto facts = read_volume_facts(temp.path());
    ASSERT_TRUE(facts.has_value()) << error_text(facts.error());
    ASSERT_TRUE(facts->free_bytes.has_value());
    EXPECT_GT(*facts->free_bytes, 0u);
    ASSERT_TRUE(facts->file_system.has_value());
    EXPECT_FALSE(facts->file_system->empty());
    for (const auto& warning : facts->warnings) {
        std::cout << "[ VOLUME   ] " << warning << "\n";
    }
    if (under_wine()) {
        GTEST_SKIP() << "Wine exposes no physical disk behind its drives (file system \"" << *facts->file_system
                     << "\"); the disk numbers of a volume are read on a real Windows";
    }
    EXPECT_TRUE(facts->warnings.empty());
    EXPECT_FALSE(facts->disk_numbers.empty());
}

TEST(VolumeFactsWindowsTest, AnEmptyPathIsRefused) {
    const auto facts = read_volume_facts({});
    ASSERT_FALSE(facts.has_value());
    EXPECT_EQ(error_text(facts.error()), "cannot make an empty path absolute");
}

TEST(RemovableDrivesWindowsTest, TheQueryNeverFails) {
    if (under_wine()) {
        GTEST_SKIP() << "Wine's PowerShell is a stand-in without Get-CimInstance; the query runs on a real Windows "
                        "(its answer's parsing is tested on recorded answers)";
    }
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
