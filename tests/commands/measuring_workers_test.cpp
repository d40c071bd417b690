// The folder measuring loops on one worker and on several: the same entries in the same order, the
// same progress events, and the same text when a picture in the middle cannot be measured.

#include "commands/album.hpp"
#include "commands/brand.hpp"
#include "commands/portfolio.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "records/progress.hpp"
#include "support/temp_dir.hpp"
#include "test_pictures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using test::flat;
using test::jpeg_of;
using test::striped;

// What a run gives: its answer (entries as JSON, or the text that ended it) and its progress.
struct LoopRun {
    std::string answer;
    std::vector<std::string> progress;

    friend bool operator==(const LoopRun&, const LoopRun&) = default;
};

using MeasuringLoopRunner = std::function<LoopRun(const fs::path& folder, std::size_t workers)>;

template <class Entry>
LoopRun loop_run_of(const std::function<std::expected<std::vector<Entry>, std::string>(const ProgressSink&)>& loop) {
    LoopRun outcome;
    const auto entries = loop([&outcome](const records::ProgressPayload& payload) {
        outcome.progress.push_back(records::serialize_progress_payload(payload));
    });
    outcome.answer = entries ? json::write_value(json::to_value(*entries)) : "error: " + entries.error();
    return outcome;
}

const records::BrandProfile kProfile{.brightness = 50, .saturation = 10, .contrast = 30, .warmth = 50};

const struct {
    const char* name;
    MeasuringLoopRunner loop;
} kMeasuringLoops[] = {
    {"score_folder_pictures",
     [](const fs::path& folder, std::size_t workers) {
         return loop_run_of<records::PortfolioEntry>(
             [&](const ProgressSink& sink) { return score_folder_pictures(folder, sink, {.workers = workers}); });
     }},
    {"find_folder_hero_shots",
     [](const fs::path& folder, std::size_t workers) {
         return loop_run_of<records::HeroShotEntry>(
             [&](const ProgressSink& sink) { return find_folder_hero_shots(folder, sink, {.workers = workers}); });
     }},
    {"measure_folder_brand",
     [](const fs::path& folder, std::size_t workers) {
         return loop_run_of<records::BrandEntry>([&](const ProgressSink& sink) {
             return measure_folder_brand(folder, kProfile, sink, {.workers = workers});
         });
     }},
    {"plan_album_pictures",
     [](const fs::path& folder, std::size_t workers) {
         return loop_run_of<records::AlbumPlanEntry>(
             [&](const ProgressSink& sink) { return plan_album_pictures(folder, sink, {.workers = workers}); });
     }},
};

// A gradient whose slope and offset vary with `seed`, so that each picture scores differently.
std::string shaded_gradient(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    return jpeg_of(width, height,
                   [seed](std::uint32_t x) { return static_cast<std::uint8_t>((x * (seed + 1) + seed * 37) % 256); });
}

class MeasuringWorkers : public ::testing::Test {
protected:
    // Ten pictures of different sides and content, one in a sub-folder, one a byte-for-byte copy of
    // another (the album leaves it out); `broken` names pictures that are not JPEG.
    void write_folder(std::initializer_list<const char*> broken = {}) {
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::string name = "galerie/p" + std::to_string(i) + ".jpg";
            dir_.write(name, shaded_gradient(160 + 24 * i, 120 + 16 * (i % 3), i));
        }
        dir_.write("galerie/rayures.jpg", striped(200, 150));
        dir_.write("galerie/sous/copie.jpg", shaded_gradient(160, 120, 0));
        dir_.write("galerie/sous/gris.jpg", flat(300, 200));
        for (const char* name : broken) {
            dir_.write(name, "pas un jpeg");
        }
    }

    fs::path folder() const { return dir_ / "galerie"; }

    zv::test::TempDir dir_;
};

TEST_F(MeasuringWorkers, ManyWorkersGiveTheEntriesAndProgressOfOne) {
    write_folder();
    for (const auto& loop : kMeasuringLoops) {
        const LoopRun alone = loop.loop(folder(), 1);
        ASSERT_EQ(alone.progress.size(), 12U) << loop.name;
        ASSERT_EQ(alone.answer.rfind("error", 0), std::string::npos) << loop.name << ": " << alone.answer;
        for (const std::size_t workers : {2U, 4U, 16U}) {
            EXPECT_EQ(loop.loop(folder(), workers), alone) << loop.name << " on " << workers << " workers";
        }
    }
}

TEST_F(MeasuringWorkers, ManyWorkersStopAtTheSameBrokenPictureWithTheSameText) {
    // Listing order: p0…p7, rayures, then the sub-folder. The first broken picture lies in the
    // middle; a second one after it may fail first on another worker.
    write_folder({"galerie/p4b.jpg", "galerie/p6b.jpg"});
    const std::string refusal = "error: Analyse impossible : " + (folder() / "p4b.jpg").string();
    for (const auto& loop : kMeasuringLoops) {
        const LoopRun alone = loop.loop(folder(), 1);
        EXPECT_EQ(alone.answer, refusal) << loop.name;
        ASSERT_FALSE(alone.progress.empty()) << loop.name;
        EXPECT_EQ(alone.progress.back(), R"({"done":5,"total":13,"currentName":"p4b.jpg"})") << loop.name;
        for (const std::size_t workers : {2U, 4U, 16U}) {
            EXPECT_EQ(loop.loop(folder(), workers), alone) << loop.name << " on " << workers << " workers";
        }
    }
}

TEST_F(MeasuringWorkers, AnEmptyFolderGivesOneClosingEventOnAnyNumberOfWorkers) {
    fs::create_directories(folder());
    for (const auto& loop : kMeasuringLoops) {
        for (const std::size_t workers : {1U, 4U}) {
            const LoopRun ran = loop.loop(folder(), workers);
            EXPECT_EQ(ran, (LoopRun{"[]", {R"({"done":0,"total":0,"currentName":""})"}}))
                << loop.name << " " << workers;
        }
    }
}

}  // namespace
}  // namespace zv::commands
