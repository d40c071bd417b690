/*
 * Tests the folder walk used by the gallery tools. inventory_folder_strict either returns every
 * file of a tree or fails with no list at all. keep_image_files narrows a path list in place by
 * extension, and collect_folder_images chains the two. The trees are real ones built in a
 * temporary directory, so order and link handling are checked against the file system itself.
 */
#include "imaging/folder_inventory.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace zv::imaging {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(InventoryFolderStrict, ListsEveryFileOfTheTreeComponentByComponent) {
    const zv::test::TempDir dir;
    std::filesystem::create_directory(dir / "vide");
    // An empty folder is a success with an empty list, not an error.
    const auto empty = inventory_folder_strict(dir / "vide");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    dir.write("racine/A b/a.jpg", "x");
    dir.write("racine/A/z.jpg", "x");
    dir.write("racine/A/profond/encore/plus/c.png", "x");
    const auto files = inventory_folder_strict(dir / "racine");
    ASSERT_TRUE(files.has_value()) << platform::error_text(files.error());
    // Order compares path components, not whole strings. As strings, "A b/a.jpg" would come first
    // because a space sorts before a slash, but as components "A" precedes "A b". So everything
    // under A is listed first, with "profond" before "z.jpg".
    EXPECT_EQ(*files,
              (Paths{dir / "racine/A/profond/encore/plus/c.png", dir / "racine/A/z.jpg", dir / "racine/A b/a.jpg"}));
}

TEST(InventoryFolderStrict, FailsWithEveryIssueOfTheWalkAndNoList) {
    const zv::test::TempDir dir;
    dir.write("racine/photo.jpg", "x");
    dir.write("ailleurs/b.jpg", "x");
    std::filesystem::create_directory_symlink(dir / "ailleurs", dir / "racine" / "z-lien");
    std::filesystem::create_symlink(dir / "ailleurs" / "b.jpg", dir / "racine" / "a-lien.jpg");

    // Both links are reported rather than followed, and no partial list is returned.
    const auto files = inventory_folder_strict(dir / "racine");
    ASSERT_FALSE(files.has_value());
    const std::string link = "Lien, jonction ou fichier cloud non pris en charge";
    // Issues are joined with " ; " in walk order, which is why "a-lien.jpg" comes before "z-lien".
    EXPECT_EQ(platform::error_text(files.error()),
              "Inventaire incomplet : " + (dir / "racine" / "a-lien.jpg").string() + " : " + link + " ; " +
                  (dir / "racine" / "z-lien").string() + " : " + link);

    const auto images = collect_folder_images(dir / "racine");
    ASSERT_FALSE(images.has_value());
    EXPECT_TRUE(images.error().starts_with("Inventaire incomplet : ")) << images.error();
}

TEST(InventoryFolderStrict, PassesOnTheWalksOwnFailureForTheRoot) {
    const zv::test::TempDir dir;
    std::filesystem::create_directory(dir / "reel");
    std::filesystem::create_directory_symlink(dir / "reel", dir / "lien");
    // When the root itself is a link, the walk's own error is returned rather than the aggregated
    // "Inventaire incomplet" message.
    const auto files = inventory_folder_strict(dir / "lien");
    ASSERT_FALSE(files.has_value());
    const std::string message = platform::error_text(files.error());
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(message.starts_with("Inventaire incomplet")) << message;
}

TEST(KeepImageFiles, JudgesEachFileByTheExtensionOfItsOwnName) {
    const std::filesystem::path folder = "/photos";
    Paths paths;
    for (const char* name : {"IMG_001.JPG", "raw.CR2", "img.jpeg", "clip.mp4", "scan.TiF", "README", "x.tiff", ".jpg",
                             "photo.", "photo.jpg.bak", "x.png/photo.JPG", "x.png/notes", "image.Png"}) {
        paths.push_back(folder / name);
    }
    // Only the last component's extension counts, whatever its case. ".jpg" has no extension in
    // std::filesystem terms, "photo." ends in a bare dot, "photo.jpg.bak" ends in .bak and
    // "x.png/notes" has none. Kept paths stay in their original order.
    keep_image_files(paths);
    EXPECT_EQ(paths, (Paths{folder / "IMG_001.JPG", folder / "img.jpeg", folder / "scan.TiF", folder / "x.tiff",
                            folder / "x.png/photo.JPG", folder / "image.Png"}));
}

TEST(CollectFolderImages, GivesThePicturesOfTheTreeInWalkOrder) {
    const zv::test::TempDir dir;
    dir.write("b/2.PNG", "x");
    dir.write("a/1.jpg", "x");
    dir.write("a/notes.txt", "x");
    dir.write("c.tif", "x");
    const auto images = collect_folder_images(dir.path());
    ASSERT_TRUE(images.has_value()) << images.error();
    // The files were written b before a, yet the result follows the sorted walk, and notes.txt is
    // filtered out.
    EXPECT_EQ(*images, (Paths{dir / "a/1.jpg", dir / "b/2.PNG", dir / "c.tif"}));
}

}  // namespace
}  // namespace zv::imaging
