#include "commands/album.hpp"

#include "imaging/jpeg_encode.hpp"
#include "operation_fixture.hpp"
#include "test_pictures.hpp"

#include "app/command_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using test::file_names;
using test::flat;
using test::jpeg_of;
using test::progress;
using test::striped;
using ::testing::ElementsAre;

// Lists every entry below folder, directories and files alike, relative to it, so a set comparison
// checks the whole tree including empty folders.
std::set<std::string> tree_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// Builds one chapter in the shape export_album reads: a name and a list of file path strings.
Value chapter(std::string name, const std::vector<fs::path>& files) {
    Value list = Value::array();
    for (const fs::path& file : files) list.push_back(file.string());
    return Value{{"name", std::move(name)}, {"files", list}};
}

class AlbumCommands : public ::testing::Test {
protected:
    db::OperationOutcome plan(const fs::path& folder) {
        return run_long_command(app_.context(), "op-1", "p1", app::find_long_command("plan_album"),
                                Value{{"folder", folder.string()}});
    }

    db::OperationOutcome export_chapters(const Value& chapters, const fs::path& target) {
        return run_long_command(
            app_.context(), "op-1", "p1", app::find_long_command("export_album"),
            Value{{"sourceFolder", source_.string()}, {"chapters", chapters}, {"dest", target.string()}});
    }

    test::Application app_;
    test::EventLog events_{app_.events, {"album://progress"}};
    const fs::path source_ = app_.dir / "mariage";
    const fs::path dest_ = app_.dir / "album";
};

TEST_F(AlbumCommands, PlanLeavesOutExactDuplicatesAndRanksBestFirst) {
    // a.jpg and the copy in sous share these bytes. c.jpg is generated separately, yet the message
    // below shows it has the same bytes.
    const std::string same = flat(300, 200);
    app_.dir.write("mariage/a.jpg", same);
    app_.dir.write("mariage/b.jpg", striped(600, 400));
    app_.dir.write("mariage/c.jpg", flat(300, 200));
    app_.dir.write("mariage/sous/a_copie.jpg", same);
    app_.dir.write("mariage/d.jpg", flat(1920, 1280));

    const auto pool = plan(source_);

    ASSERT_TRUE(pool) << pool.error();
    // Three of five files remain. a.jpg is kept, and c.jpg and the copy, which have its bytes, are
    // dropped.
    EXPECT_THAT(file_names(*pool), ElementsAre("b.jpg", "d.jpg", "a.jpg")) << "c.jpg and the copy have a.jpg's bytes";
    EXPECT_EQ((*pool)[2], (Value{{"path", (source_ / "a.jpg").string()},
                                 {"fileName", "a.jpg"},
                                 {"mediaType", "photo"},
                                 {"sizeBytes", same.size()},
                                 {"technical", 48}}));
    // One event before each file with the count done so far, and a final event with an empty name.
    // The total of 5 includes the duplicates, since they are only known once read.
    EXPECT_THAT(events_.payloads(),
                ElementsAre(progress(0, 5, "a.jpg"), progress(1, 5, "b.jpg"), progress(2, 5, "c.jpg"),
                            progress(3, 5, "d.jpg"), progress(4, 5, "a_copie.jpg"), progress(5, 5, "")));
}

TEST_F(AlbumCommands, PlanStopsAtACorruptPictureOrARefusedFolder) {
    app_.dir.write("mariage/a.jpg", flat(30, 20));
    const fs::path broken = app_.dir.write("mariage/b.jpg", "pas un jpeg");
    const fs::path file = app_.dir.write("fichier.jpg", flat(30, 20));

    // One unreadable picture stops the whole plan, and the error names that file.
    EXPECT_EQ(plan(source_).error(), "Analyse impossible : " + broken.string());
    // A path that is a file is reported as a missing folder.
    EXPECT_EQ(plan(file).error(), "Le dossier n'existe pas");
    fs::create_directories(app_.dir / "vide");
    // An empty folder gives an empty list and a single closing progress event of 0 out of 0.
    EXPECT_EQ(*plan(app_.dir / "vide"), Value::array());
    EXPECT_EQ(events_.payloads().back(), progress(0, 0, ""));
}

// Chapter B is empty but keeps its place in the numbering; a picture listed twice is copied twice;
// a picture that left the folder since the plan is one issue, and the others are copied.
TEST_F(AlbumCommands, ExportChaptersIntoNumberedFoldersReportingThePictureThatLeft) {
    const fs::path one = app_.dir.write("mariage/IMG_1.JPG", "un");
    const fs::path two = app_.dir.write("mariage/jour/IMG_2.jpg", "deux");
    const fs::path bare = app_.dir.write("mariage/scan", "trois");
    const fs::path gone = source_ / "IMG_9.jpg";
    // The first chapter lists one twice, the second is empty, and the third holds a vanished file
    // and a file with no extension.
    const Value chapters = Value::array(
        {chapter("Cérémonie & vin d'honneur", {one, two, one}), chapter("B", {}), chapter("!!!", {gone, bare})});

    const auto summary = export_chapters(chapters, dest_);

    ASSERT_TRUE(summary) << summary.error();
    // copied is the three copies of chapter one plus bare, and failed is gone alone. chapters
    // counts only the two chapters that list files; B is not counted, though its number 02 is
    // still skipped.
    EXPECT_EQ((*summary)["copied"], 4);
    EXPECT_EQ((*summary)["failed"], 1);
    EXPECT_EQ((*summary)["chapters"], 2);
    EXPECT_EQ((*summary)["destDir"], dest_.string());
    ASSERT_EQ((*summary)["errors"].size(), 1U);
    const Value& issue = (*summary)["errors"][0];
    EXPECT_EQ(issue["source"], gone.string());
    // gone took number 001 in the third chapter, so bare became 002: numbers follow list order
    // even for files that fail.
    EXPECT_EQ(issue["target"], (dest_ / "03_CHAPITRE/001.jpg").string());
    EXPECT_EQ(issue["code"], "COPY_FAILED");
    EXPECT_EQ(issue["path"], gone.string());
    // Traced from these names: the prefix is the chapter's position, letters are uppercased, and
    // each run of characters outside ASCII letters and digits becomes one underscore. A name with
    // nothing left, as with "!!!", becomes CHAPITRE. Files keep their extension's case, and a file
    // without one gets .jpg.
    EXPECT_EQ(tree_of(dest_),
              (std::set<std::string>{"01_C_R_MONIE_VIN_D_HONNEUR", "01_C_R_MONIE_VIN_D_HONNEUR/001.JPG",
                                     "01_C_R_MONIE_VIN_D_HONNEUR/002.jpg", "01_C_R_MONIE_VIN_D_HONNEUR/003.JPG",
                                     "03_CHAPITRE", "03_CHAPITRE/002.jpg"}));
    // 003 is the second copy of IMG_1.
    EXPECT_EQ(zv::test::read_file(dest_ / "01_C_R_MONIE_VIN_D_HONNEUR/003.JPG"), "un");
    EXPECT_EQ(zv::test::read_file(dest_ / "03_CHAPITRE/002.jpg"), "trois");
}

TEST_F(AlbumCommands, ExportingTwiceKeepsTheFirstCopies) {
    const fs::path one = app_.dir.write("mariage/a.jpg", "un");
    const Value chapters = Value::array({chapter("Couple", {one})});
    ASSERT_TRUE(export_chapters(chapters, dest_));

    const auto second = export_chapters(chapters, dest_);

    ASSERT_TRUE(second) << second.error();
    // The second export overwrites nothing: the taken name 001.jpg gets the suffix _1.
    EXPECT_EQ(tree_of(dest_), (std::set<std::string>{"01_COUPLE", "01_COUPLE/001.jpg", "01_COUPLE/001_1.jpg"}));
}

TEST_F(AlbumCommands, RefuseAnEmptyAlbumAPictureOutsideAndADestinationInsideBeforeAnyCopy) {
    const fs::path inside = app_.dir.write("mariage/a.jpg", "un");
    const fs::path outside = app_.dir.write("ailleurs/b.jpg", "deux");

    EXPECT_EQ(export_chapters(Value::array(), dest_).error(), "L'album est vide");
    // Chapters that are all empty count as an empty album.
    EXPECT_EQ(export_chapters(Value::array({chapter("A", {}), chapter("B", {})}), dest_).error(), "L'album est vide");
    // One file outside the source refuses the whole export, even though chapter A is valid.
    EXPECT_EQ(export_chapters(Value::array({chapter("A", {inside}), chapter("B", {outside})}), dest_).error(),
              "PATH_OUTSIDE_SOURCE");
    // A destination inside the source is refused with DEST_EQUALS_SOURCE.
    EXPECT_EQ(export_chapters(Value::array({chapter("A", {inside})}), source_ / "album").error(), "DEST_EQUALS_SOURCE");
    // A non-string file entry fails while the parameters are decoded.
    EXPECT_EQ(export_chapters(Value::array({Value{{"name", "A"}, {"files", Value::array({1})}}}), dest_).error(),
              "Paramètre chapters invalide : invalid type: integer `1`, expected a string");
    // None of the refusals created the destination or any folder inside the source.
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_FALSE(fs::exists(source_ / "album"));
}

}  // namespace
}  // namespace zv::commands
