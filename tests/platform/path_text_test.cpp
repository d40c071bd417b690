/*
 * Checks the path text helpers: display_path shows bad byte sequences as replacement characters,
 * join_display joins with the native separator, and names_existing_folder is true only for the
 * whole text of an existing folder.
 */
#include "platform/path_text.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zv::platform {
namespace {

TEST(PathTextTest, BadSequencesShowAsReplacementCharacters) {
    // Each of the two bytes gets its own replacement character.
    EXPECT_EQ(display_path(std::filesystem::path("/cartes/\xC0\xAF")), "/cartes/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PathTextTest, DisplayJoinUsesTheNativeSeparator) {
    // An empty folder part gives the name alone, with no leading separator.
    EXPECT_EQ(join_display("", "a.jpg"), "a.jpg");
    EXPECT_EQ(join_display("DCIM/100", "a.jpg"), "DCIM/100/a.jpg");
}

TEST(PathTextTest, NamesAnExistingFolderOnlyByItsWholeText) {
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "dossier");
    dir.write("note.txt", "x");
    const std::string folder = (dir / "dossier").string();
    const struct {
        const char* label;
        std::string text;
        bool named;
    } cases[] = {
        {"existing folder", folder, true},
        {"missing folder", (dir / "absent").string(), false},
        {"file", (dir / "note.txt").string(), false},
        // Up to the zero byte the text names the existing folder; the whole text names none.
        {"zero byte after an existing folder", folder + std::string("\0suite", 6), false},
        {"empty text", "", false},
    };
    // A file, a missing path, empty text and text with a zero byte all answer false.
    for (const auto& c : cases) {
        EXPECT_EQ(names_existing_folder(c.text), c.named) << c.label;
    }
}

}  // namespace
}  // namespace zv::platform
