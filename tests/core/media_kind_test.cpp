/*
 * Checks the three media-kind helpers, one table each. file_extension takes the text after the
 * last dot of the final path component. classify_media_extension maps an extension to a kind name
 * through a fixed table that ignores ASCII letter case. choose_sort_folder combines that kind with
 * hints in the path to pick a sort folder; the last test feeds file_extension's result straight
 * into it, as the sorter does.
 */
#include "core/media_kind.hpp"

#include <gtest/gtest.h>

namespace zv::core {
namespace {

TEST(FileExtension, FollowsTheLastDotOfTheLastComponent) {
    struct Case {
        std::string_view name;
        std::string_view extension;
    };
    // A leading dot (".hidden") or a trailing one ("fin.") yields no extension, and a dot in a
    // folder name ("a.b/sans_point") does not count because only the last component is searched.
    const Case cases[] = {
        {"IMG_0001.Jpg", "Jpg"}, {"archive.tar.gz", "gz"},
        {".hidden", ""},         {"..", ""},
        {"LISEZMOI", ""},        {"fin.", ""},
        {"a.b/sans_point", ""},  {"dossier.x/clip.MP4", "MP4"},
        {"nom.jp\xff", ""},  // not valid UTF-8: taken as empty
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
    }
}

TEST(ClassifyMediaExtension, UsesTheFixedTableWithoutCaseOfAsciiLetters) {
    struct Case {
        std::string_view extension;
        std::string_view kind;
    };
    // Matching is exact apart from ASCII case: a trailing space, a non-ASCII extension or one
    // missing from the table such as "gz" all fall to "unknown".
    const Case cases[] = {
        {"jpg", "photo"},  {"JPG", "photo"},   {"Jpg", "photo"},     {"heic", "photo"},
        {"mp4", "video"},  {"md", "document"}, {"cr3", "photo_raw"}, {"aac", "audio"},
        {"gz", "unknown"}, {"", "unknown"},    {"jpg ", "unknown"},  {"\xc3\xa9", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_media_extension(c.extension), c.kind) << c.extension;
    }
}

TEST(ChooseSortFolder, AppliesKindThenDroneAndExportHints) {
    struct Case {
        std::string_view path;
        std::string_view folder;
    };
    // The expected folders show the order of rules: a drone hint wins over an export hint
    // (DRONE_EXPORT.mp4), an export hint leaves a raw photo in PHOTOS_RAW, a hint moves neither
    // audio nor documents, and a folder component such as "drone" or "Exports client" counts like
    // a file name.
    const Case cases[] = {
        {"/cartes/IMG_0001.heic", "PHOTOS_JPG"},
        {"/cartes/DJI_0042.DNG", "DRONE"},
        {"/cartes/DJI_0042.MP3", "AUDIO"},
        {"/cartes/Export_final.jpg", "EXPORTS"},
        {"/cartes/EXPORT_001.CR3", "PHOTOS_RAW"},
        {"/cartes/DRONE_EXPORT.mp4", "DRONE"},
        {"/cartes/Exports client/a.jpg", "EXPORTS"},
        {"/cartes/drone/a.mov", "DRONE"},
        {"/cartes/LISEZMOI", "INCONNUS"},
        {"/cartes/DRONE.pdf", "DOCUMENTS"},
        {"/cartes/clip.mts", "VIDEOS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_sort_folder(c.path, file_extension(c.path)), c.folder) << c.path;
    }
}

}  // namespace
}  // namespace zv::core
