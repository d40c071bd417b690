/*
 * Tests that build temporary folder trees, run inventory_folder over them and compare its file
 * list and issue records with exact expected values, or move a FolderCursor and open files through
 * its held folder. Some tests change the tree during the walk through WalkHooks::before_visit,
 * which runs before each folder is visited. The cloud-file test installs a scoped
 * OfflineAttributeSource that the walk consults. Trees deeper than one path text are built through
 * descriptors inside a DeepTempDir, so that they can be removed one folder at a time. The walk
 * then runs under a DescriptorLimit.
 */
#include "core/folder_walk.hpp"

#include "core/file_fixtures.hpp"
#include "platform/native_fs.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#if !defined(_WIN32)
#include "core/folder_walk_deep_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::core {
namespace {

using Paths = std::vector<std::filesystem::path>;
using namespace zv::test;

// path::compare orders component by component, the order inventory_folder gives, so an expected
// list sorted here can be compared directly. It is used only outside Windows, hence the attribute.
[[maybe_unused]] void sort_paths(Paths& paths) {
    std::ranges::sort(paths, [](const auto& a, const auto& b) { return a.compare(b) < 0; });
}

TEST(InventoryFolder, GivesNothingForAnEmptyRoot) {
    const test::TempDir dir;
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_TRUE(inventory->files.empty());
    EXPECT_TRUE(inventory->issues.empty());
}

// Component order puts "a/z.jpg" before "a b.jpg", because "a" is shorter than "a b". Plain byte
// order would do the reverse, since a space (0x20) sorts before '/' (0x2F). ".cache" comes first
// because '.' sorts below 'a', and hidden files are not skipped.
TEST(InventoryFolder, SortsFilesComponentByComponent) {
    const test::TempDir dir;
    dir.write("b.jpg", "b");
    dir.write("a/z.jpg", "z");
    dir.write("a b.jpg", "ab");
    dir.write("a/sous/c.cr3", "c");
    dir.write(".cache/cache.bin", "hidden files are listed too");
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files,
              (Paths{dir / ".cache/cache.bin", dir / "a/sous/c.cr3", dir / "a/z.jpg", dir / "a b.jpg", dir / "b.jpg"}));
    EXPECT_TRUE(inventory->issues.empty());
}

TEST(InventoryFolder, ReportsLinksAndNeverEntersThem) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    const test::TempDir dir;
    const test::TempDir outside;
    outside.write("secret.jpg", "not below the root");
    dir.write("carte/a.jpg", "a");
    std::filesystem::create_directory_symlink(outside.path(), dir / "carte" / "raccourci");
    std::filesystem::create_symlink(outside / "secret.jpg", dir / "carte" / "lien.jpg");
    // Both the folder link and the file link are reported as LINK_REFUSED and never followed, so
    // secret.jpg from the other tree must not appear among the files.
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files, (Paths{dir / "carte/a.jpg"}));
    const std::vector<IssueRecord> expected = {
        {(dir / "carte/lien.jpg").string(), "LINK_REFUSED", "Lien, jonction ou fichier cloud non pris en charge"},
        {(dir / "carte/raccourci").string(), "LINK_REFUSED", "Lien, jonction ou fichier cloud non pris en charge"},
    };
    EXPECT_EQ(inventory->issues, expected);
}

TEST(InventoryFolder, FailsWhenTheRootItselfIsALink) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "reel");
    std::filesystem::create_directory_symlink(dir / "reel", dir / "lien");
    const auto inventory = inventory_folder(dir / "lien");
    // A link at the root fails the whole inventory with an error, instead of producing an issue
    // record.
    ASSERT_FALSE(inventory.has_value());
    EXPECT_TRUE(platform::error_text(inventory.error()).starts_with("Répertoire ou jonction refusé : "))
        << platform::error_text(inventory.error());
}

// Files whose folder name the system's own path rules would read otherwise. Windows makes and
// removes such names only through the long-path prefix, which takes a name as it is (the ordinary
// removal of the temporary folder cannot reach them).
class VerbatimFiles {
public:
    // Holds a reference to the TempDir, so the object must be destroyed before it. The test
    // declares it after the folder for that reason.
    explicit VerbatimFiles(const test::TempDir& dir) : dir_(dir) {}
    VerbatimFiles(const VerbatimFiles&) = delete;
    VerbatimFiles& operator=(const VerbatimFiles&) = delete;
#if defined(_WIN32)
    // The file is deleted before its folder because RemoveDirectoryW removes only an empty folder.
    ~VerbatimFiles() {
        for (const auto& [folder, file] : made_) {
            DeleteFileW(file.c_str());
            RemoveDirectoryW(folder.c_str());
        }
    }
    bool write(const std::string& folder, const std::string& file) {
        // The "\\?\" prefix makes Windows take "CON" or a trailing dot literally instead of
        // mapping or trimming the name.
        const std::wstring folder_path = L"\\\\?\\" + dir_.path().wstring() + L"\\" + test::utf8_path(folder).wstring();
        const std::wstring file_path = folder_path + L"\\" + test::utf8_path(file).wstring();
        if (!CreateDirectoryW(folder_path.c_str(), nullptr)) {
            return false;
        }
        const HANDLE created = CreateFileW(file_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        // The pair is recorded once the folder exists, even when the file cannot be made, so the
        // destructor still removes the folder.
        made_.emplace_back(folder_path, file_path);
        if (created == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(created);
        return true;
    }
#else
    ~VerbatimFiles() = default;
    // Elsewhere these names are ordinary, so TempDir makes and removes them itself, and success is
    // judged by the file existing.
    bool write(const std::string& folder, const std::string& file) {
        return std::filesystem::exists(dir_.write(folder + "/" + file, "x"));
    }
#endif

private:
    const test::TempDir& dir_;
    std::vector<std::pair<std::wstring, std::wstring>> made_;
};

// On every system where both folders can be made, the walk refuses them as UNSAFE_DIRECTORY
// without entering them. Their sibling "bon" is still listed.
TEST(InventoryFolder, ReportsFoldersWithAmbiguousNamesAndListsTheirSiblings) {
    const test::TempDir dir;
    VerbatimFiles verbatim(dir);
    if (!verbatim.write("CON", "a.jpg") || !verbatim.write("dossier.", "b.jpg")) {
        GTEST_SKIP() << "the system made no folder named \"CON\" or \"dossier.\" here";
    }
    dir.write("bon/c.jpg", "c");
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files, (Paths{dir / "bon/c.jpg"}));
    const std::vector<IssueRecord> expected = {
        {(dir / "CON").string(), "UNSAFE_DIRECTORY", "Nom Windows ambigu ou réservé refusé : CON"},
        {(dir / "dossier.").string(), "UNSAFE_DIRECTORY", "Nom Windows ambigu ou réservé refusé : dossier."},
    };
    EXPECT_EQ(inventory->issues, expected);
}

TEST(InventoryFolder, RefusesAFolderSwappedForALinkBetweenItsDiscoveryAndItsVisit) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    const test::TempDir dir;
    const test::TempDir outside;
    outside.write("ailleurs.jpg", "must never be listed");
    dir.write("un/a.jpg", "a");
    dir.write("deux/b.jpg", "b");
    bool swapped = false;
    WalkHooks hooks;
    // The root visit is ignored, and the flag limits the swap to one. The renamed folder ends up
    // under outside, so its file is reachable only through the new link.
    hooks.before_visit = [&](const std::filesystem::path& folder) {
        if (folder == dir.path() || swapped) {
            return;
        }
        // The first sub-folder visited swaps its sibling for a link to another tree.
        swapped = true;
        const auto sibling = dir / (folder.filename() == "un" ? "deux" : "un");
        std::filesystem::rename(sibling, outside / "ancien");
        std::filesystem::create_directory_symlink(outside.path(), sibling);
    };
    const auto inventory = inventory_folder(dir.path(), hooks);
    ASSERT_TRUE(inventory.has_value());
    // Only the file of the folder visited first is listed. The link standing in for its sibling
    // yields exactly one refusal, and nothing from the outside tree is listed.
    ASSERT_EQ(inventory->files.size(), 1U);
    ASSERT_EQ(inventory->issues.size(), 1U);
    EXPECT_EQ(inventory->issues[0].code, "UNSAFE_DIRECTORY");
    EXPECT_TRUE(inventory->issues[0].message.starts_with("Répertoire ou jonction refusé : "))
        << inventory->issues[0].message;
}

class OfflineByName final : public platform::OfflineAttributeSource {
public:
    // Reports offline exactly the one identity it was given, and no other file.
    explicit OfflineByName(platform::FileIdentity identity) : identity_(identity) {}
    bool is_offline(const platform::FileIdentity& identity) const override { return identity == identity_; }

private:
    platform::FileIdentity identity_;
};

TEST(InventoryFolder, ReportsACloudOnlyFileInsteadOfListingIt) {
    const test::TempDir dir;
    dir.write("a.jpg", "a");
    const auto cloud = dir.write("nuage.jpg", "placeholder");
#if defined(_WIN32)
    // Windows marks a placeholder with the offline attribute, which its listing records carry.
    if (!SetFileAttributesW(cloud.c_str(), FILE_ATTRIBUTE_OFFLINE) ||
        (GetFileAttributesW(cloud.c_str()) & FILE_ATTRIBUTE_OFFLINE) == 0) {
        GTEST_SKIP() << "Windows: the file system keeps no offline attribute here (Wine keeps only some "
                        "attributes); checked on a real Windows only";
    }
#else
    // No Linux file system marks one: a source names it by its identity.
    const auto opened = platform::nt_open_path(cloud, platform::OpenMode::read_existing_file);
    ASSERT_TRUE(opened.has_value());
    const auto attributes = platform::handle_attributes(*opened);
    ASSERT_TRUE(attributes.has_value());
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineByName>(attributes->identity));
#endif
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    // The file marked offline is kept out of the list and reported under its own path as
    // LINK_REFUSED.
    EXPECT_EQ(inventory->files, (Paths{dir / "a.jpg"}));
    ASSERT_EQ(inventory->issues.size(), 1U);
    EXPECT_EQ(inventory->issues[0].path, cloud.string());
    EXPECT_EQ(inventory->issues[0].code, "LINK_REFUSED");
}

TEST(InventoryFolder, ListsASpecialFileWithoutOpeningIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoFifo;
#else
    // A FIFO is listed like any file (the tools' safe open refuses it by name); the walk must not
    // block on it.
    const test::TempDir dir;
    test::make_fifo(dir / "tube");
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files, (Paths{dir / "tube"}));
#endif
}

// 1,500 levels of "dossier/" make paths of 12,000 bytes, three times the system's limit on a path
// text, and far more folders than the 200 descriptors the walk is allowed here. Side folders at
// levels 300 and 1,000 are met on the way back up, after their parents left the held window.
TEST(InventoryFolder, WalksATreeThousandsOfLevelsDeepWithFewDescriptors) {
#if defined(_WIN32)
    GTEST_SKIP()
        << "Windows: "
        << "trees past the path limit are made through descriptors (openat); a Windows path ends at 32,767 units, which tests/platform/windows checks";
#else
    constexpr std::size_t chain_depth = 1500;
    const DeepTempDir deep;
    const auto& dir = deep.dir();
    const platform::Fd base = deep.fd();
    make_chain(base.get(), chain_depth, "dossier", [](int folder, std::size_t level) {
        if (level == 300 || level == 1000) {
            const platform::Fd side = make_folder_at(folder, "cote");
            write_at(side.get(), "c.jpg", "c");
        }
        if (level == 700) {
            write_at(folder, "milieu.jpg", "m");
        }
        if (level == chain_depth) {
            write_at(folder, "bas.jpg", "tout en bas");
        }
    });
    // The expected paths are built as text only. Nothing opens them, since they pass the path
    // limit.
    const auto bottom = repeated(dir.path(), "dossier", chain_depth) / "bas.jpg";
    ASSERT_GT(bottom.native().size(), 2 * std::size_t{PATH_MAX});
    Paths expected = {repeated(dir.path(), "dossier", 300) / "cote/c.jpg",
                      repeated(dir.path(), "dossier", 1000) / "cote/c.jpg",
                      repeated(dir.path(), "dossier", 700) / "milieu.jpg", bottom};
    sort_paths(expected);

    // The limit is lowered after the tree is built, so building it is not constrained. It is
    // declared after the DeepTempDir, so it is restored before the tree is removed.
    const DescriptorLimit limit(200);
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value()) << platform::error_text(inventory.error());
    EXPECT_EQ(inventory->issues, std::vector<IssueRecord>{});
    EXPECT_EQ(inventory->files, expected);
#endif
}

// A caller opens the walked files through the cursor, moved from one file's folder to the next.
TEST(FolderCursor, OpensFilesPastTheSystemPathLimitThroughItsFolders) {
#if defined(_WIN32)
    GTEST_SKIP()
        << "Windows: "
        << "trees past the path limit are made through descriptors (openat); a Windows path ends at 32,767 units, which tests/platform/windows checks";
#else
    const DeepTempDir deep;
    const platform::Fd base = deep.fd();
    make_chain(base.get(), 1200, "dossier", [](int folder, std::size_t level) {
        if (level == 600 || level == 1200) {
            write_at(folder, "photo.jpg", "niveau " + std::to_string(level));
        }
    });
    const DescriptorLimit limit(200);
    auto cursor = FolderCursor::open(deep.dir().path());
    ASSERT_TRUE(cursor.has_value());
    // The cursor goes down 1,200 levels, climbs back to 600 and goes down again. Depth and path
    // must match the target after each move. The target path is relative to the root, as
    // repeated("", ...) builds it.
    for (const std::size_t level : {std::size_t{1200}, std::size_t{600}, std::size_t{1200}}) {
        ASSERT_TRUE(cursor->move_to(repeated("", "dossier", level)).has_value());
        EXPECT_EQ(cursor->depth(), level);
        EXPECT_EQ(cursor->path(), repeated(deep.dir().path(), "dossier", level));
        // The file is opened relative to the cursor's folder, never through the full path, which
        // is longer than the system accepts.
        const auto file = platform::open_at(cursor->folder(), "photo.jpg", platform::OpenMode::read_existing_file);
        ASSERT_TRUE(file.has_value()) << platform::error_text(file.error());
        std::array<char, 32> bytes{};
        const auto count = read(file->fd(), bytes.data(), bytes.size());
        // A failed read returns a negative count, which is clamped to 0. The text is then empty
        // and the comparison fails, rather than building a string from a negative size.
        EXPECT_EQ(std::string(bytes.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0))),
                  "niveau " + std::to_string(level));
    }
#endif
}

// The native open takes at most kMaxPathUnits units; a folder whose absolute path ends exactly
// there is listed, one whose path is one unit longer is reported with the true reason.
TEST(InventoryFolder, RefusesAFolderPastTheNativePathLengthWithTheTrueReason) {
#if defined(_WIN32)
    GTEST_SKIP()
        << "Windows: "
        << "trees past the path limit are made through descriptors (openat); a Windows path ends at 32,767 units, which tests/platform/windows checks";
#else
    const DeepTempDir deep;
    const auto& dir = deep.dir();
    const std::string level_name(100, 'n');
    const std::size_t base_units = dir.path().native().size();
    // Each level adds 101 units: a separator and a 100-byte name. Reserving 1 + 100 units leaves
    // room for the last separator and name, so last_size falls between 100 and 200, which stays
    // under the 255-byte name limit checked below. For example, with a 20-unit base and a limit of
    // 4,096, levels = 3,975 / 101 = 39 and last_size = 4,096 − 20 − 3,939 − 1 = 136.
    const std::size_t levels = (platform::kMaxPathUnits - base_units - 1 - 100) / (level_name.size() + 1);
    const std::size_t last_size = platform::kMaxPathUnits - base_units - levels * (level_name.size() + 1) - 1;
    ASSERT_LT(last_size, 255U);
    const std::string at_limit(last_size, 'f');
    const std::string past_limit(last_size + 1, 'f');
    const platform::Fd base = deep.fd();
    make_chain(base.get(), levels, level_name, [&](int folder, std::size_t level) {
        if (level == levels) {
            for (const auto& name : {at_limit, past_limit}) {
                const platform::Fd last = make_folder_at(folder, name);
                write_at(last.get(), "x.jpg", "x");
            }
        }
    });
    const auto bottom = repeated(dir.path(), level_name, levels);
    // Confirms the computation: the at_limit folder's path is exactly the limit, so past_limit is
    // one unit over.
    ASSERT_EQ((bottom / at_limit).native().size(), platform::kMaxPathUnits);

    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    // The file under the folder exactly at the limit is listed. The folder one unit longer is
    // refused with the length reason, and its x.jpg is absent.
    EXPECT_EQ(inventory->files, (Paths{bottom / at_limit / "x.jpg"}));
    const std::vector<IssueRecord> expected = {
        {(bottom / past_limit).string(), "UNSAFE_DIRECTORY", "Chemin invalide ou trop long"}};
    EXPECT_EQ(inventory->issues, expected);
#endif
}

// A folder that left the held window is found again through its child's "..", and only while it is
// still the folder that was entered: here the child was moved out from under it, so the sibling
// still to visit is reported instead of being looked for in whatever holds the child now.
TEST(InventoryFolder, ReportsTheRemainingSiblingsOfAFolderThatMovedWhileOutOfTheHeldWindow) {
#if defined(_WIN32)
    GTEST_SKIP()
        << "Windows: "
        << "trees past the path limit are made through descriptors (openat); a Windows path ends at 32,767 units, which tests/platform/windows checks";
#else
    const DeepTempDir deep;
    const test::TempDir outside;
    const auto& dir = deep.dir();
    const platform::Fd base = deep.fd();
    // Each branch is deeper than the cursor's held window, so the fork has left the window before
    // the walk climbs back to reach the second branch.
    constexpr std::size_t chain_depth = FolderCursor::held_folders + 30;
    make_chain(base.get(), 10, "d", [&](int folder, std::size_t level) {
        if (level == 10) {
            for (const std::string branch : {"a", "b"}) {
                const platform::Fd top = make_folder_at(folder, branch);
                make_chain(top.get(), chain_depth, "d", [&](int inner, std::size_t depth) {
                    if (depth == chain_depth) {
                        write_at(inner, branch + ".jpg", branch);
                    }
                });
            }
        }
    });
    const auto fork = repeated(dir.path(), "d", 10);
    std::optional<std::string> moved;
    WalkHooks hooks;
    hooks.before_visit = [&](const std::filesystem::path& folder) {
        const auto relative = folder.lexically_relative(fork);
        // Only the first visit at least 80 components below the fork acts. It renames that
        // branch's top folder out of the tree, so the fork can no longer be reached through the
        // branch's "..".
        if (moved || relative.empty() || std::distance(relative.begin(), relative.end()) < 80) {
            return;
        }
        moved = relative.begin()->string();
        std::filesystem::rename(fork / *moved, outside / "parti");
    };
    const auto inventory = inventory_folder(dir.path(), hooks);
    ASSERT_TRUE(inventory.has_value());
    ASSERT_TRUE(moved.has_value());
    const std::string other = *moved == "a" ? "b" : "a";
    // The branch not yet visited is reported once, under its own path, with the reason that the
    // folder changed or became unavailable.
    const std::vector<IssueRecord> expected = {{(fork / other).string(), "UNSAFE_DIRECTORY",
                                                "Répertoire modifié en lien ou indisponible pendant l'inventaire"}};
    EXPECT_EQ(inventory->issues, expected);
    // None of that branch's files may appear, because searching for it in the folder that now
    // holds the moved child would list files from the wrong place.
    for (const auto& file : inventory->files) {
        EXPECT_NE(file.filename(), other + ".jpg");
    }
#endif
}

}  // namespace
}  // namespace zv::core
