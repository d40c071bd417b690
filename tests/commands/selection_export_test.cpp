/*
 * Exercises export_selection and export_ordered, which copy chosen photos from a source folder
 * into a delivery folder and write a JSON manifest beside them. The fixture puts three files under
 * client: one in a subfolder and one with no extension. It calls the long-command bodies directly,
 * so each test reads the returned summary or refusal. The tests pin the naming: a selection keeps
 * file names and adds _1 on a clash, its manifest included, while the ordered export names copies
 * from the prefix and a two-digit position. They also pin that copy failures are collected and the
 * rest go on, that the manifest is written even when nothing was copied, and that refusals happen
 * before the destination exists.
 */
#include "commands/selection_export.hpp"

#include "operation_fixture.hpp"

#include "app/command_table.hpp"
#include "support/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using ::testing::HasSubstr;

class SelectionExports : public ::testing::Test {
protected:
    // The constructor body runs after app_ is built, so the files are written into its directory.
    // photo_b_ sits in a subfolder and photo_c_ has no extension.
    SelectionExports() {
        photo_a_ = app_.dir.write("client/IMG_0042.jpg", "photo a");
        photo_b_ = app_.dir.write("client/jour/IMG_0050.JPG", "photo b");
        photo_c_ = app_.dir.write("client/scan", "photo c sans extension");
    }

    // Both helpers use operation op-1 and project p1. Two calls in one test therefore both write
    // into whatever destination they name, which is how the collision tests get their clashes.
    db::OperationOutcome select(const std::vector<fs::path>& files, const fs::path& dest) {
        return run_long_command(
            app_.context(), "op-1", "p1", app::find_long_command("export_selection"),
            Value{{"sourceFolder", source_.string()}, {"files", texts(files)}, {"destDir", dest.string()}});
    }

    db::OperationOutcome order(const std::vector<fs::path>& files, const fs::path& dest, std::string_view prefix) {
        return run_long_command(app_.context(), "op-1", "p1", app::find_long_command("export_ordered"),
                                Value{{"sourceFolder", source_.string()},
                                      {"files", texts(files)},
                                      {"destDir", dest.string()},
                                      {"prefix", prefix}});
    }

    // Files are sent as full path strings, in the given order, duplicates kept.
    static Value texts(const std::vector<fs::path>& files) {
        Value list = Value::array();
        for (const auto& file : files) list.push_back(file.string());
        return list;
    }

    // Compact JSON strings of the paths, as the manifest writes them.
    static std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

    test::Application app_;
    const fs::path source_ = app_.dir / "client";
    const fs::path out_ = app_.dir / "livraison";
    fs::path photo_a_;
    fs::path photo_b_;
    fs::path photo_c_;
};

// The first run copies IMG_0042.jpg and IMG_0050.JPG, which is taken flat out of jour/, and writes
// selection.json. The second finds IMG_0042.jpg and selection.json taken, so it writes
// IMG_0042_1.jpg and selection_1.json and leaves the first files untouched.
TEST_F(SelectionExports, ASecondSelectionIntoTheSameFolderReplacesNothing) {
    const auto first = select({photo_a_, photo_b_}, out_);
    const auto second = select({photo_a_}, out_);

    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    // A clean run reports manifestError as null and an empty errors array.
    EXPECT_EQ(*first, (Value{{"destDir", out_.string()},
                             {"copied", 2},
                             {"failed", 0},
                             {"errors", Value::array()},
                             {"manifestError", nullptr}}));
    EXPECT_EQ(zv::test::names_in(out_), (std::set<std::string>{"IMG_0042.jpg", "IMG_0042_1.jpg", "IMG_0050.JPG",
                                                               "selection.json", "selection_1.json"}));
    EXPECT_EQ(zv::test::read_file(out_ / "IMG_0042.jpg"), "photo a");
    EXPECT_EQ(zv::test::read_file(out_ / "IMG_0042_1.jpg"), "photo a");
    // The manifest is a two-space-indented array with one object per copy and keys in alphabetical
    // order. It lists only what that run copied.
    EXPECT_EQ(zv::test::read_file(out_ / "selection.json"),
              "[\n"
              "  {\n"
              "    \"exported\": " +
                  quoted(out_ / "IMG_0042.jpg") +
                  ",\n"
                  "    \"source\": " +
                  quoted(photo_a_) +
                  "\n"
                  "  },\n"
                  "  {\n"
                  "    \"exported\": " +
                  quoted(out_ / "IMG_0050.JPG") +
                  ",\n"
                  "    \"source\": " +
                  quoted(photo_b_) +
                  "\n"
                  "  }\n"
                  "]");
    EXPECT_EQ(zv::test::read_file(out_ / "selection_1.json"),
              "[\n  {\n    \"exported\": " + quoted(out_ / "IMG_0042_1.jpg") +
                  ",\n    \"source\": " + quoted(photo_a_) + "\n  }\n]");
}

// The second copy of the same photo takes the _1 name like any clash, and both count as copied.
TEST_F(SelectionExports, APhotoListedTwiceIsCopiedTwice) {
    const auto exported = select({photo_a_, photo_a_}, out_);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ((*exported)["copied"], 2);
    EXPECT_EQ(zv::test::names_in(out_), (std::set<std::string>{"IMG_0042.jpg", "IMG_0042_1.jpg", "selection.json"}));
}

// The three-level destination is created as needed. "Julie & Marc" becomes julie-marc, positions
// become 01 to 03, and .JPG keeps its case. The extensionless scan gets .jpg.
TEST_F(SelectionExports, TheCarouselNamesCopiesByPrefixAndPosition) {
    const fs::path nested = out_ / "instagram/2024/juin";
    const auto exported = order({photo_a_, photo_b_, photo_c_}, nested, "Julie & Marc");

    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ((*exported)["copied"], 3);
    EXPECT_EQ(zv::test::names_in(nested),
              (std::set<std::string>{"julie-marc-01.jpg", "julie-marc-02.JPG", "julie-marc-03.jpg", "carrousel.json"}));
    EXPECT_EQ(zv::test::read_file(nested / "julie-marc-03.jpg"), "photo c sans extension");
    EXPECT_EQ(zv::test::read_file(nested / "carrousel.json"),
              "[\n"
              "  {\n"
              "    \"exported\": " +
                  quoted(nested / "julie-marc-01.jpg") +
                  ",\n"
                  "    \"order\": 1,\n"
                  "    \"source\": " +
                  quoted(photo_a_) +
                  "\n"
                  "  },\n"
                  "  {\n"
                  "    \"exported\": " +
                  quoted(nested / "julie-marc-02.JPG") +
                  ",\n"
                  "    \"order\": 2,\n"
                  "    \"source\": " +
                  quoted(photo_b_) +
                  "\n"
                  "  },\n"
                  "  {\n"
                  "    \"exported\": " +
                  quoted(nested / "julie-marc-03.jpg") +
                  ",\n"
                  "    \"order\": 3,\n"
                  "    \"source\": " +
                  quoted(photo_c_) +
                  "\n"
                  "  }\n"
                  "]");

    // A prefix of " & " leaves nothing usable, so names fall back to carrousel-01.jpg.
    ASSERT_TRUE(order({photo_a_}, out_ / "sans-prefixe", " & "));
    EXPECT_EQ(zv::test::names_in(out_ / "sans-prefixe"), (std::set<std::string>{"carrousel-01.jpg", "carrousel.json"}));
}

TEST_F(SelectionExports, AFailedCopyIsReportedAndTheOthersGoOn) {
    const fs::path missing = source_ / "IMG_0043.jpg";
    // The missing file is second, so it would have been mariage-02.jpg. photo_b_ still gets
    // position 3.
    const auto exported = order({photo_a_, missing, photo_b_}, out_, "mariage");

    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ((*exported)["copied"], 2);
    EXPECT_EQ((*exported)["failed"], 1);
    EXPECT_EQ((*exported)["manifestError"], nullptr);
    // The error record repeats the source under path, names the planned target, and carries the
    // system message, here containing os error 2.
    const Value& issue = (*exported)["errors"][0];
    EXPECT_EQ(issue["source"], missing.string());
    EXPECT_EQ(issue["path"], missing.string());
    EXPECT_EQ(issue["target"], (out_ / "mariage-02.jpg").string());
    EXPECT_EQ(issue["code"], "COPY_FAILED");
    EXPECT_THAT(issue["message"].get<std::string>(), HasSubstr("os error 2"));
    EXPECT_EQ(zv::test::names_in(out_), (std::set<std::string>{"mariage-01.jpg", "mariage-03.JPG", "carrousel.json"}))
        << "the failed position stays a gap";
    const std::string manifest = zv::test::read_file(out_ / "carrousel.json");
    EXPECT_THAT(manifest, HasSubstr("\"order\": 1,"));
    EXPECT_THAT(manifest, HasSubstr("\"order\": 3,"));
    // The manifest lists only the copies that exist, so order 2 is absent rather than renumbered.
    EXPECT_THAT(manifest, ::testing::Not(HasSubstr("\"order\": 2,")));
}

TEST_F(SelectionExports, TheManifestIsWrittenEvenWhenNothingWasCopied) {
    // With every copy failed, the manifest is still written, as an empty array.
    const auto exported = select({source_ / "absente.jpg", source_ / "autre.jpg"}, out_);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ((*exported)["copied"], 0);
    EXPECT_EQ((*exported)["failed"], 2);
    EXPECT_EQ(zv::test::read_file(out_ / "selection.json"), "[]");
}

TEST_F(SelectionExports, AManifestThatCannotBeWrittenCountsAsAFailureAfterTheCopies) {
    // selection.json and selection_1 through selection_9999 are all taken, so no manifest name is
    // left, and the export reports "Trop de collisions de noms".
    app_.dir.write("livraison/selection.json", "ancien");
    for (int n = 1; n <= 9999; ++n) app_.dir.write("livraison/selection_" + std::to_string(n) + ".json", "ancien");

    const auto exported = select({source_ / "absente.jpg", photo_a_}, out_);

    ASSERT_TRUE(exported) << exported.error();
    // failed counts both the failed copy and the manifest. The manifest error's record uses the
    // source folder as source and path, and selection.json as target.
    EXPECT_EQ((*exported)["copied"], 1);
    EXPECT_EQ((*exported)["failed"], 2);
    EXPECT_EQ((*exported)["manifestError"], "Trop de collisions de noms");
    ASSERT_EQ((*exported)["errors"].size(), 2U);
    EXPECT_EQ((*exported)["errors"][0]["code"], "COPY_FAILED");
    EXPECT_EQ((*exported)["errors"][1], (Value{{"source", source_.string()},
                                               {"target", (out_ / "selection.json").string()},
                                               {"code", "MANIFEST_WRITE_FAILED"},
                                               {"message", "Trop de collisions de noms"},
                                               {"path", source_.string()}}));
    EXPECT_EQ(zv::test::read_file(out_ / "IMG_0042.jpg"), "photo a");
    // The copy still happened, and the existing selection.json keeps its old content.
    EXPECT_EQ(zv::test::read_file(out_ / "selection.json"), "ancien");
}

TEST_F(SelectionExports, RefuseBeforeAnyCopy) {
    fs::create_directories(app_.dir / "ailleurs");
    const fs::path stranger = app_.dir.write("ailleurs/x.jpg", "x");
    struct Case {
        std::string name;
        std::function<db::OperationOutcome()> run;
        std::string error;
    };
    // Every case is refused as a whole, including a selection where one photo is valid and another
    // lies outside the source. A destination that contains the source, like the application
    // directory, counts as DEST_EQUALS_SOURCE too.
    const Case cases[] = {
        {"empty selection", [&] { return select({}, out_); }, "Aucune photo sélectionnée"},
        {"empty carousel", [&] { return order({}, out_, "m"); }, "Aucune photo dans le carrousel"},
        {"a photo from elsewhere",
         [&] {
             return select({photo_a_, stranger}, out_);
         },
         "PATH_OUTSIDE_SOURCE"},
        {"a photo from elsewhere, ordered", [&] { return order({stranger}, out_, "m"); }, "PATH_OUTSIDE_SOURCE"},
        {"a destination inside the source", [&] { return select({photo_a_}, source_ / "export"); },
         "DEST_EQUALS_SOURCE"},
        {"the source as destination", [&] { return order({photo_a_}, source_, "m"); }, "DEST_EQUALS_SOURCE"},
        {"a destination around the source", [&] { return select({photo_a_}, app_.dir.path()); }, "DEST_EQUALS_SOURCE"},
    };
    for (const Case& c : cases) {
        const auto refused = c.run();
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.error) << c.name;
    }
    // No refusal creates the delivery folder or the export folder inside the source.
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_FALSE(fs::exists(source_ / "export"));
}

}  // namespace
}  // namespace zv::commands
