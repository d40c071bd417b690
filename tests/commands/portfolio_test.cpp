#include "commands/portfolio.hpp"

#include "imaging/jpeg_encode.hpp"
#include "operation_fixture.hpp"
#include "test_pictures.hpp"

#include "app/command_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

class PortfolioCommands : public ::testing::Test {
protected:
    // Every call reuses the operation id "op-1" and request "p1". The folder travels as its string
    // form, so an empty path arrives as an empty string.
    db::OperationOutcome run(std::string_view command, const fs::path& folder) {
        return run_long_command(app_.context(), "op-1", "p1", app::find_long_command(command),
                                Value{{"folder", folder.string()}});
    }

    test::Application app_;
    // Only payloads of the portfolio progress event are recorded, so every run in a test appends
    // to this one list in emission order.
    test::EventLog events_{app_.events, {"portfolio://progress"}};
};

TEST_F(PortfolioCommands, MeasureEveryPictureOfTheTreeTellingProgressBeforeEach) {
    const fs::path folder = app_.dir / "galerie";
    app_.dir.write("galerie/a.jpg", flat(300, 200));
    app_.dir.write("galerie/c.jpg", flat(300, 200));
    // The upper-case extension still counts. The expected order puts this nested file after the
    // top-level ones.
    const fs::path nested = app_.dir.write("galerie/sous/b.JPG", flat(300, 200));
    // A non-picture is neither counted in the total of 3 nor reported.
    app_.dir.write("galerie/notes.txt", "pas une photo");

    const auto ranked = run("score_portfolio", folder);

    ASSERT_TRUE(ranked) << ranked.error();
    EXPECT_THAT(file_names(*ranked), ElementsAre("a.jpg", "c.jpg", "b.JPG")) << "equal scores, listing order";
    // Each payload carries the count already measured, the total, and the name about to be
    // measured. The closing one has done equal to total and an empty name.
    EXPECT_THAT(events_.payloads(), ElementsAre(progress(0, 3, "a.jpg"), progress(1, 3, "c.jpg"),
                                                progress(2, 3, "b.JPG"), progress(3, 3, "")));
    const Value& entry = (*ranked)[2];
    EXPECT_EQ(entry["path"], nested.string());
    EXPECT_EQ(entry["mediaType"], "photo");
    EXPECT_EQ(entry["sizeBytes"], fs::file_size(nested));
    // These are the values reported for a uniform 300×200 picture: nothing is sharp and exposure
    // is full.
    EXPECT_EQ(entry["scores"], (Value{{"width", 300},
                                      {"height", 200},
                                      {"sharpness", 0},
                                      {"exposure", 100},
                                      {"resolution", 40},
                                      {"ratio", 100},
                                      {"technical", 48}}));
}

TEST_F(PortfolioCommands, RankEachByItsOwnScoreKeepingTiesInListingOrder) {
    const fs::path folder = app_.dir / "tri";
    app_.dir.write("tri/a.jpg", flat(300, 200));     // technical 48, hero 66
    app_.dir.write("tri/b.jpg", striped(600, 400));  // sharp: the best technical, a poor banner
    app_.dir.write("tri/c.jpg", flat(300, 200));     // as a.jpg
    app_.dir.write("tri/d.jpg", flat(1920, 1280));   // technical 50, the best banner (84)

    const auto by_technical = run("score_portfolio", folder);
    const auto by_hero = run("find_hero_shots", folder);

    ASSERT_TRUE(by_technical) << by_technical.error();
    ASSERT_TRUE(by_hero) << by_hero.error();
    // Sorted by technical score, highest first: the sharp b.jpg, then d.jpg at 50, then a.jpg and
    // c.jpg tied at 48 in listing order.
    EXPECT_THAT(file_names(*by_technical), ElementsAre("b.jpg", "d.jpg", "a.jpg", "c.jpg"));
    // Sorted by hero score: d.jpg at 84, then a.jpg and c.jpg tied at 66, and the sharp b.jpg
    // last.
    EXPECT_THAT(file_names(*by_hero), ElementsAre("d.jpg", "a.jpg", "c.jpg", "b.jpg"));
    const Value& banner = (*by_hero)[0]["analysis"];
    EXPECT_EQ(banner, (Value{{"width", 1920},
                             {"height", 1280},
                             {"orientation", "landscape"},
                             {"heroScore", 84},
                             {"technical", 50},
                             {"textZone", "top"},
                             {"textSpace", 100},
                             {"recommendDesktop", true},
                             {"recommendMobile", false}}));
    // Two runs of four pictures each send ten payloads. The last one is find_hero_shots' closing
    // event.
    EXPECT_EQ(events_.payloads().back(), progress(4, 4, "")) << "both commands report on the same event";
}

TEST_F(PortfolioCommands, StopAtThePictureThatCannotBeMeasured) {
    const fs::path folder = app_.dir / "galerie";
    app_.dir.write("galerie/a.jpg", flat(300, 200));
    const fs::path broken = app_.dir.write("galerie/b.jpg", "pas un jpeg");
    app_.dir.write("galerie/c.jpg", flat(300, 200));

    for (const std::string_view command : {"score_portfolio", "find_hero_shots"}) {
        const auto refused = run(command, folder);
        ASSERT_FALSE(refused) << command;
        EXPECT_EQ(refused.error(), "Analyse impossible : " + broken.string()) << command;
    }
    // Each run reports a.jpg and then the broken b.jpg before failing, so c.jpg is never
    // announced.
    EXPECT_THAT(events_.payloads(), ElementsAre(progress(0, 3, "a.jpg"), progress(1, 3, "b.jpg"),
                                                progress(0, 3, "a.jpg"), progress(1, 3, "b.jpg")))
        << "nothing after the refused picture, no closing event";
}

TEST_F(PortfolioCommands, AnEmptyFolderGivesAnEmptyRankingAndOneClosingEvent) {
    // An empty subfolder and a PDF give no pictures: the total is 0, yet the closing event is
    // still sent.
    fs::create_directories(app_.dir / "vide/sous-dossier");
    app_.dir.write("vide/contrat.pdf", "%PDF");

    const auto ranked = run("find_hero_shots", app_.dir / "vide");

    ASSERT_TRUE(ranked) << ranked.error();
    EXPECT_EQ(*ranked, Value::array());
    EXPECT_THAT(events_.payloads(), ElementsAre(progress(0, 0, "")));
}

TEST_F(PortfolioCommands, RefuseWhatIsNotAFolderOrCannotBeListedWhole) {
    const fs::path file = app_.dir.write("photo.jpg", flat(30, 20));
    fs::create_directories(app_.dir / "ailleurs");
    app_.dir.write("galerie/a.jpg", flat(30, 20));
    // A directory link inside the tree makes the whole inventory refused, not just the linked
    // part.
    fs::create_directory_symlink(app_.dir / "ailleurs", app_.dir / "galerie/lien");

    for (const std::string_view command : {"score_portfolio", "find_hero_shots"}) {
        EXPECT_EQ(run(command, app_.dir / "absent").error(), "Le dossier n'existe pas") << command;
        EXPECT_EQ(run(command, file).error(), "Le dossier n'existe pas") << command;
        // A missing folder, a regular file and an empty path all get the same refusal.
        EXPECT_EQ(run(command, "").error(), "Le dossier n'existe pas") << command;
        EXPECT_EQ(run(command, app_.dir / "galerie").error(),
                  "Inventaire incomplet : " + (app_.dir / "galerie/lien").string() +
                      " : Lien, jonction ou fichier cloud non pris en charge")
            << command;
    }
    // None of the refusals sent progress, so they happen before any picture is announced.
    EXPECT_TRUE(events_.payloads().empty());
}

TEST_F(PortfolioCommands, ListThePhotosAndRawFilesOfTheTreeWithoutOpeningThem) {
    // Not pictures a decoder could read: the listing goes by the extension alone.
    app_.dir.write("mariage/a.jpg", "pas un jpeg");
    app_.dir.write("mariage/sub/b.CR2", "brut");
    app_.dir.write("mariage/c.mov", "video");
    app_.dir.write("mariage/d.heic", "heic");
    fs::create_directories(app_.dir / "vide");

    const auto listed = run("list_folder_images", app_.dir / "mariage");

    ASSERT_TRUE(listed) << listed.error();
    const auto entry = [&](const std::string& relative, std::string_view kind, std::uint64_t size) {
        const fs::path path = app_.dir / "mariage" / relative;
        return Value{
            {"path", path.string()}, {"fileName", path.filename().string()}, {"mediaType", kind}, {"sizeBytes", size}};
    };
    // Sizes come from the written contents: "pas un jpeg" is 11 bytes, and "heic" and "brut" are 4
    // each. The .mov file is left out, .heic counts as a photo and .CR2 as photo_raw.
    EXPECT_EQ(*listed, Value::array({entry("a.jpg", "photo", 11), entry("d.heic", "photo", 4),
                                     entry("sub/b.CR2", "photo_raw", 4)}));
    EXPECT_EQ(*run("list_folder_images", app_.dir / "vide"), Value::array());
    EXPECT_EQ(run("list_folder_images", app_.dir / "absent").error(), "Le dossier n'existe pas");
    EXPECT_TRUE(events_.payloads().empty());
}

}  // namespace
}  // namespace zv::commands
