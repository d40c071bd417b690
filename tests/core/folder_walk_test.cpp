#include "core/folder_walk.hpp"

#include "core/file_fixtures.hpp"
#include "platform/native_fs.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace zv::core {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(InventoryFolder, GivesNothingForAnEmptyRoot) {
    const test::TempDir dir;
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_TRUE(inventory->files.empty());
    EXPECT_TRUE(inventory->issues.empty());
}

TEST(InventoryFolder, SortsFilesComponentByComponent) {
    const test::TempDir dir;
    dir.write("b.jpg", "b");
    dir.write("a/z.jpg", "z");
    dir.write("a b.jpg", "ab");
    dir.write("a/sous/c.cr3", "c");
    dir.write(".cache/cache.bin", "hidden files are listed too");
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files, (Paths{dir / ".cache/cache.bin", dir / "a/sous/c.cr3", dir / "a/z.jpg",
                                       dir / "a b.jpg", dir / "b.jpg"}));
    EXPECT_TRUE(inventory->issues.empty());
}

TEST(InventoryFolder, ReportsLinksAndNeverEntersThem) {
    const test::TempDir dir;
    const test::TempDir outside;
    outside.write("secret.jpg", "not below the root");
    dir.write("carte/a.jpg", "a");
    std::filesystem::create_directory_symlink(outside.path(), dir / "carte" / "raccourci");
    std::filesystem::create_symlink(outside / "secret.jpg", dir / "carte" / "lien.jpg");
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
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "reel");
    std::filesystem::create_directory_symlink(dir / "reel", dir / "lien");
    const auto inventory = inventory_folder(dir / "lien");
    ASSERT_FALSE(inventory.has_value());
    EXPECT_TRUE(platform::error_text(inventory.error()).starts_with("Répertoire ou jonction refusé : "))
        << platform::error_text(inventory.error());
}

TEST(InventoryFolder, ReportsFoldersWithAmbiguousNamesAndListsTheirSiblings) {
    const test::TempDir dir;
    dir.write("CON/a.jpg", "a");
    dir.write("dossier./b.jpg", "b");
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
    const test::TempDir dir;
    const test::TempDir outside;
    outside.write("ailleurs.jpg", "must never be listed");
    dir.write("un/a.jpg", "a");
    dir.write("deux/b.jpg", "b");
    bool swapped = false;
    WalkHooks hooks;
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
    ASSERT_EQ(inventory->files.size(), 1U);
    ASSERT_EQ(inventory->issues.size(), 1U);
    EXPECT_EQ(inventory->issues[0].code, "UNSAFE_DIRECTORY");
    EXPECT_TRUE(inventory->issues[0].message.starts_with("Répertoire ou jonction refusé : "))
        << inventory->issues[0].message;
}

class OfflineByName final : public platform::OfflineAttributeSource {
public:
    explicit OfflineByName(platform::FileIdentity identity) : identity_(identity) {}
    bool is_offline(const platform::FileIdentity& identity) const override { return identity == identity_; }

private:
    platform::FileIdentity identity_;
};

TEST(InventoryFolder, ReportsACloudOnlyFileInsteadOfListingIt) {
    const test::TempDir dir;
    dir.write("a.jpg", "a");
    const auto cloud = dir.write("nuage.jpg", "placeholder");
    struct stat info {};
    ASSERT_EQ(stat(cloud.c_str(), &info), 0);
    const platform::ScopedOfflineAttributeSource offline(
        std::make_shared<OfflineByName>(platform::FileIdentity{info.st_dev, info.st_ino}));
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files, (Paths{dir / "a.jpg"}));
    ASSERT_EQ(inventory->issues.size(), 1U);
    EXPECT_EQ(inventory->issues[0].path, cloud.string());
    EXPECT_EQ(inventory->issues[0].code, "LINK_REFUSED");
}

TEST(InventoryFolder, ListsASpecialFileWithoutOpeningIt) {
    // A FIFO is listed like any file (the tools' safe open refuses it by name); the walk must not
    // block on it.
    const test::TempDir dir;
    test::make_fifo(dir / "tube");
    const auto inventory = inventory_folder(dir.path());
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(inventory->files, (Paths{dir / "tube"}));
}

}  // namespace
}  // namespace zv::core
