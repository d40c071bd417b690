/*
 * Tests the brand-likeness scoring: first the pure score function, then the whole "analyze_brand"
 * long command run over folders of generated grey JPEGs. Each fixture run looks the command up in
 * the command table and runs it against a test application. An event log keeps every payload sent
 * on the brand progress channel. The tests pin the score rounding, the ranking order, the exact
 * refusal texts for bad profiles, the stop at an undecodable picture, and the folder checks made
 * before any progress event.
 */
#include "commands/brand.hpp"

#include "imaging/jpeg_encode.hpp"
#include "operation_fixture.hpp"
#include "test_pictures.hpp"

#include "app/command_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using test::file_names;
using test::progress;
using ::testing::ElementsAre;

// A flat grey picture: brightness v / 255 × 100, saturation 0, contrast 0, warmth 50.
std::string grey_jpeg(std::uint8_t value) {
    // Every pixel has the same value on all three channels, so the picture is a flat grey of 32 ×
    // 24 pixels at 3 bytes each.
    const imaging::RgbImage picture{32, 24, std::vector<std::uint8_t>(32 * 24 * 3, value)};
    const auto bytes = imaging::encode_jpeg(picture, 95);
    // Turns an encoding failure into an exception, so a broken fixture stops the test instead of
    // writing an empty file.
    if (!bytes) throw std::runtime_error(bytes.error());
    return {bytes->begin(), bytes->end()};
}

// The expected scores match 100 minus a quarter of the summed absolute differences of the four
// traits, floored at 0. Distance 2 gives 99.5, rounded to 100. Distance 180 (60 + 40 + 30 + 50)
// gives 55. Distance 220 gives 45.
TEST(BrandScore, AQuarterPointPerUnitOfDistanceRoundedHalvesAwayFromZero) {
    // The largest u32 value. A single difference this size pushes the distance far past 400, where
    // the score is already 0.
    constexpr std::uint32_t far = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        records::BrandProfile profile;
        std::uint32_t expected;
    };
    const records::ImageTraits traits{60, 40, 30, 50};
    const std::vector<Case> cases{
        {{60, 40, 30, 50}, 100},  // the profile itself
        {{61, 39, 30, 50}, 100},  // distance 2: 99.5
        {{63, 37, 30, 50}, 99},   // distance 6: 98.5
        {{0, 0, 0, 0}, 55},       // distance 180
        {{100, 100, 100, 100}, 45},
        {{0, 0, 0, 320}, 0},  // distance 130 + 270 = 400
        // Far beyond the scale: the distance is taken whole, it never wraps round to a small one.
        {{60, 40, 30, far}, 0},
        {{far, far, far, far}, 0},
    };
    for (const Case& c : cases) {
        // Prints the profile so a failing case can be told apart from the others in the loop.
        EXPECT_EQ(brand_score(traits, c.profile), c.expected) << c.profile.brightness << " " << c.profile.saturation
                                                              << " " << c.profile.contrast << " " << c.profile.warmth;
    }
}

// Runs "analyze_brand" through the command table as the application would, and keeps the progress
// events it emits for inspection.
class BrandAnalysis : public ::testing::Test {
protected:
    db::OperationOutcome run(const Value& args) {
        return run_long_command(app_.context(), "op-1", "p1", app::find_long_command("analyze_brand"), args);
    }

    db::OperationOutcome analyse(const fs::path& folder, const Value& profile) {
        return run(Value{{"folder", folder.string()}, {"profile", profile}});
    }

    test::Application app_;
    test::EventLog events_{app_.events, {"brand://progress"}};
    // Equals the traits of the 128 grey fixture, so that picture scores exactly 100 against it.
    const Value mid_grey_profile_{{"brightness", 50}, {"saturation", 0}, {"contrast", 0}, {"warmth", 50}};
};

// a_sombre and d_sombre each sit 25 brightness units off the profile: 100 − 25/4 = 93.75, shown as
// 94. The white picture sits 50 off: 87.5, rounded away from zero to 88.
TEST_F(BrandAnalysis, RankThePicturesClosestFirstKeepingTiesInListingOrder) {
    const fs::path folder = app_.dir / "galerie";
    app_.dir.write("galerie/a_sombre.jpg", grey_jpeg(64));                       // brightness 25: 94
    const fs::path mid = app_.dir.write("galerie/b_moyen.jpg", grey_jpeg(128));  // brightness 50: 100
    app_.dir.write("galerie/c_blanc.jpg", grey_jpeg(255));                       // brightness 100: 88
    // The upper-case extension is still taken as a photo.
    app_.dir.write("galerie/d_sombre.JPG", grey_jpeg(64));
    // A file that is not a picture is neither ranked nor counted in the progress totals.
    app_.dir.write("galerie/notes.txt", "pas une photo");

    const auto ranked = analyse(folder, mid_grey_profile_);

    ASSERT_TRUE(ranked) << ranked.error();
    // The two 94s keep listing order, a before d, behind the exact match.
    EXPECT_THAT(file_names(*ranked), ElementsAre("b_moyen.jpg", "a_sombre.jpg", "d_sombre.JPG", "c_blanc.jpg"));
    // The 128 grey file's measured traits read back exactly as the profile, which is why its score
    // is 100.
    EXPECT_EQ((*ranked)[0], (Value{{"path", mid.string()},
                                   {"fileName", "b_moyen.jpg"},
                                   {"mediaType", "photo"},
                                   {"sizeBytes", fs::file_size(mid)},
                                   {"traits", {{"brightness", 50}, {"saturation", 0}, {"contrast", 0}, {"warmth", 50}}},
                                   {"brandScore", 100}}));
    EXPECT_EQ((*ranked)[1]["brandScore"], 94);
    EXPECT_EQ((*ranked)[3]["brandScore"], 88);
    // One event per picture, in listing order, sent before that picture is analysed and numbered
    // from 0. A closing event follows, with the count equal to the total and an empty name.
    EXPECT_THAT(events_.payloads(),
                ElementsAre(progress(0, 4, "a_sombre.jpg"), progress(1, 4, "b_moyen.jpg"),
                            progress(2, 4, "c_blanc.jpg"), progress(3, 4, "d_sombre.JPG"), progress(4, 4, "")));
}

// -1 and 4294967296 each lie one step outside the u32 range. 50.0 is refused for its type although
// its value fits. The three-element array shows a profile can also be read as a sequence, which
// then needs all four values.
TEST_F(BrandAnalysis, RefuseAProfileOutOfRangeWithTheReadersExactText) {
    struct Case {
        Value profile;
        std::string expected;
    };
    const std::vector<Case> cases{
        {Value{{"brightness", -1}, {"saturation", 0}, {"contrast", 0}, {"warmth", 50}},
         "Paramètre profile invalide : invalid value: integer `-1`, expected u32"},
        {Value{{"brightness", 50}, {"saturation", 4294967296}, {"contrast", 0}, {"warmth", 50}},
         "Paramètre profile invalide : invalid value: integer `4294967296`, expected u32"},
        {Value{{"brightness", 50}, {"saturation", 0}, {"contrast", 50.0}, {"warmth", 50}},
         "Paramètre profile invalide : invalid type: floating point `50.0`, expected u32"},
        {Value::array({50, 40, 60}),
         "Paramètre profile invalide : invalid length 3, expected struct BrandProfile "
         "with 4 elements"},
        {Value{{"brightness", 50}, {"saturation", 0}, {"contrast", 0}},
         "Paramètre profile invalide : missing field `warmth`"},
    };
    // The folder exists, so each refusal comes from the profile alone.
    fs::create_directories(app_.dir / "galerie");
    for (const Case& c : cases) {
        const auto refused = analyse(app_.dir / "galerie", c.profile);
        // Stops at the first accepted profile and prints it, since error() cannot be read from a
        // success.
        ASSERT_FALSE(refused) << c.profile.dump();
        EXPECT_EQ(refused.error(), c.expected);
    }
    // Leaving the profile out reads as null, not as a missing-field error.
    EXPECT_EQ(run(Value{{"folder", (app_.dir / "galerie").string()}}).error(),
              "Paramètre profile invalide : invalid type: null, expected struct BrandProfile");
    // No refusal emitted anything: the profile is checked before the first progress event.
    EXPECT_TRUE(events_.payloads().empty());
}

// A warmth of 4294967295 against 50 gives a distance near 2^32. The score must land on 0, not on
// the score of a small wrapped-round distance.
TEST_F(BrandAnalysis, AProfileFarBeyondTheScaleScoresZeroRatherThanWrapping) {
    app_.dir.write("galerie/a.jpg", grey_jpeg(128));

    const auto ranked = analyse(app_.dir / "galerie",
                                Value{{"brightness", 50}, {"saturation", 0}, {"contrast", 0}, {"warmth", 4294967295U}});

    ASSERT_TRUE(ranked) << ranked.error();
    EXPECT_EQ((*ranked)[0]["brandScore"], 0);
}

TEST_F(BrandAnalysis, StopAtAPictureThatCannotBeDecodedNamingIt) {
    app_.dir.write("galerie/a.jpg", grey_jpeg(128));
    const fs::path broken = app_.dir.write("galerie/b.jpg", "pas un jpeg");
    app_.dir.write("galerie/c.jpg", grey_jpeg(128));

    const auto refused = analyse(app_.dir / "galerie", mid_grey_profile_);

    // The bad file is not skipped: the whole analysis fails, names its full path, and never
    // reaches c.jpg.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Analyse impossible : " + broken.string());
    // b.jpg was announced before its decode failed, and no closing event follows.
    EXPECT_THAT(events_.payloads(), ElementsAre(progress(0, 3, "a.jpg"), progress(1, 3, "b.jpg")));
}

TEST_F(BrandAnalysis, AFolderThatIsNotOneIsRefusedBeforeAnyEvent) {
    const fs::path file = app_.dir.write("photo.jpg", grey_jpeg(128));
    fs::create_directories(app_.dir / "vide");

    // A path to a regular file gets the missing-folder text and sends no event.
    EXPECT_EQ(analyse(file, mid_grey_profile_).error(), "Le dossier n'existe pas");
    EXPECT_TRUE(events_.payloads().empty());
    // An empty folder is not an error: it ranks nothing and still sends the closing event with a
    // total of 0.
    EXPECT_EQ(*analyse(app_.dir / "vide", mid_grey_profile_), Value::array());
    EXPECT_THAT(events_.payloads(), ElementsAre(progress(0, 0, "")));
}

}  // namespace
}  // namespace zv::commands
