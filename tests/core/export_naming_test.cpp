/*
 * Checks the export naming helpers against tables of inputs and the outputs they must give. The
 * helpers cover slugs for chapter folders and dashed names, picking a free name in a real folder
 * on disk, keeping the extension of a source path, and padding positions in album and carousel
 * names. Each table test loops over its cases and streams the input into the failure message, so a
 * failing row names itself.
 */
#include "core/export_naming.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

namespace {

namespace fs = std::filesystem;
using zv::core::album_chapter_folder;
using zv::core::album_picture_name;
using zv::core::chapter_folder_name;
using zv::core::dash_slug;
using zv::core::export_extension;
using zv::core::ordered_picture_name;
using zv::core::unique_target_path;

// One input and its two expected forms: the upper-case underscore form for chapter folders and the
// lower-case dash form. An input with no ASCII letter or digit falls back to "CHAPITRE" and
// "carrousel".
struct SlugCase {
    std::string input;
    std::string chapter;
    std::string dash;
};

TEST(ExportNamingTest, SlugsKeepOnlyAsciiLettersAndDigitsWithOneMarkPerRun) {
    const std::vector<SlugCase> cases = {
        {"Préparatifs", "PR_PARATIFS", "pr-paratifs"},
        {"Cérémonie", "C_R_MONIE", "c-r-monie"},
        {"  1ère danse !", "1_RE_DANSE", "1-re-danse"},
        {"***", "CHAPITRE", "carrousel"},
        {"", "CHAPITRE", "carrousel"},
        {"éé", "CHAPITRE", "carrousel"},
        {"Soirée_21", "SOIR_E_21", "soir-e-21"},
        {"Mariage & Soirée", "MARIAGE_SOIR_E", "mariage-soir-e"},
        {"Été 21!", "T_21", "t-21"},
        {"--", "CHAPITRE", "carrousel"},
        {"ABC", "ABC", "abc"},
        {"Julie & Marc", "JULIE_MARC", "julie-marc"},
        // ß stays a separator: only ASCII letters are kept, never a case mapping beyond ASCII.
        {"Straße", "STRA_E", "stra-e"},
        {"💍 Bague 💍", "BAGUE", "bague"},
        {"a\xFF"
         "b",
         "A_B", "a-b"},  // an invalid byte is a separator like any other
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chapter_folder_name(c.input), c.chapter) << c.input;
        EXPECT_EQ(dash_slug(c.input), c.dash) << c.input;
    }
}

TEST(ExportNamingTest, UniqueTargetPathNumbersTakenNamesBeforeTheLastDot) {
    zv::test::TempDir dir;
    // "double.png" and "double_1.png" are both taken, so the numbering has to keep counting past
    // the first variant, and "double.png" gives "double_2.png".
    for (const char* taken : {"photo.JPG", "archive.tar.gz", "notes", ".jpg", "double.png", "double_1.png"}) {
        dir.write(taken, "x");
    }
    struct Case {
        std::string name;
        std::string expected;
    };
    // The number goes before the last dot only, so "archive.tar.gz" gives "archive.tar_1.gz".
    // ".jpg" has nothing before its dot and gives "_1.jpg", and a name with no dot gets the suffix
    // at its end.
    const std::vector<Case> cases = {
        {"free.jpg", "free.jpg"},
        {"photo.JPG", "photo_1.JPG"},
        {"archive.tar.gz", "archive.tar_1.gz"},
        {"notes", "notes_1"},
        {".jpg", "_1.jpg"},
        {"double.png", "double_2.png"},
        {"", "_1"},  // the folder itself, which exists
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unique_target_path(dir.path(), c.name), dir.path() / c.expected) << c.name;
    }
}

TEST(ExportNamingTest, UniqueTargetPathCountsADanglingLinkAsTaken) {
    ZV_SKIP_ON_WINDOWS(zv::test::kNoLinksHere);
    zv::test::TempDir dir;
    // The link points at a file that does not exist, so a check that followed links would find the
    // name free. The expected "link_1.jpg" shows that the link itself counts as taken.
    fs::create_symlink(dir / "nowhere.jpg", dir / "link.jpg");
    EXPECT_EQ(unique_target_path(dir.path(), "link.jpg"), dir / "link_1.jpg");
}

TEST(ExportNamingTest, UniqueTargetPathNeverLeavesTheFolder) {
    zv::test::TempDir dir;
    // Separators inside the name become underscores, so the target stays a direct child of the
    // folder: "../up.jpg" gives ".._up.jpg".
    EXPECT_EQ(unique_target_path(dir.path(), "/etc/passwd"), dir / "_etc_passwd");
    EXPECT_EQ(unique_target_path(dir.path(), "../up.jpg"), dir / ".._up.jpg");
}

TEST(ExportNamingTest, UniqueTargetPathInAMissingFolderGivesThePlainName) {
    zv::test::TempDir dir;
    EXPECT_EQ(unique_target_path(dir / "absent", "a.jpg"), dir / "absent" / "a.jpg");
}

TEST(ExportNamingTest, ExportedNamesKeepTheSourceExtensionOrFallBackToJpg) {
    struct Case {
        fs::path source;
        std::string extension;
    };
    // Only the text after the last dot counts, with its case kept ("gz", "JPG"). A name with no
    // dot, one whose only dot leads it, one ending in a dot, a folder path, or an extension that
    // is no valid Unicode all fall back to "jpg".
    const std::vector<Case> cases = {
        {"/in/IMG_0042.JPG", "JPG"},
        {"/in/scan.tiff", "tiff"},
        {"/in/archive.tar.gz", "gz"},
        {"/in/noext", "jpg"},
        {"/in/.hidden", "jpg"},
        {"/in/trailing.", "jpg"},
        {"/in/folder/", "jpg"},
        {zv::test::utf8_path("/in/photo.Été"), "Été"},
    // An extension that is no Unicode text: bytes that are not UTF-8 on Linux, an unpaired
    // surrogate on Windows.
#if defined(_WIN32)
        {fs::path(L"/in/bad.\xD800("), "jpg"},
#else
        {"/in/bad.\xC3(", "jpg"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(export_extension(c.source), c.extension) << c.source;
    }
}

TEST(ExportNamingTest, AlbumAndCarouselNamesPadTheirPositions) {
    // Chapter numbers pad to two digits and album pictures to three, but wider numbers are kept
    // whole: 100 gives "100_FIN" and 1234 gives "1234.jpg". Carousel positions pad to two, so 3
    // gives "03" and 120 stays "120".
    EXPECT_EQ(album_chapter_folder(3, "Cérémonie"), "03_C_R_MONIE");
    EXPECT_EQ(album_chapter_folder(12, ""), "12_CHAPITRE");
    EXPECT_EQ(album_chapter_folder(100, "Fin"), "100_FIN");
    EXPECT_EQ(album_picture_name(1, "/in/a.jpeg"), "001.jpeg");
    EXPECT_EQ(album_picture_name(1234, "/in/a"), "1234.jpg");
    EXPECT_EQ(ordered_picture_name(dash_slug("Mariage"), 3, "/in/x.JPG"), "mariage-03.JPG");
    EXPECT_EQ(ordered_picture_name(dash_slug(""), 120, "/in/x.png"), "carrousel-120.png");
}

}  // namespace
