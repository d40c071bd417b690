#include "media/audio_peaks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zv::media {
namespace {

// A quiet series of `length` windows with the given windows set loud.
std::vector<float> quiet_with(std::size_t length, std::initializer_list<std::pair<std::size_t, float>> loud) {
    std::vector<float> series(length, 0.0F);
    for (const auto& [index, value] : loud) {
        series[index] = value;
    }
    return series;
}

std::vector<AudioPeak> picked(const std::vector<float>& series) {
    return pick_audio_peaks(series, kWindowSeconds, kPeakSpacingSeconds, kThresholdFactor);
}

TEST(PickAudioPeaks, SeriesWithoutPeaks) {
    const struct {
        const char* name;
        std::vector<float> series;
        double window;
    } cases[] = {
        {"uniform loudness: the threshold is above every value", std::vector<float>(50, 0.35F), 0.5},
        {"silence", std::vector<float>(50, 0.0F), 0.5},
        {"fewer than three windows", {0.0F, 1.0F}, 0.5},
        {"no window length", quiet_with(30, {{10, 1.0F}}), 0.0},
        {"the loudest window first", quiet_with(30, {{0, 1.0F}}), 0.5},
        {"the loudest window last", quiet_with(30, {{29, 1.0F}}), 0.5},
    };
    for (const auto& sample : cases) {
        EXPECT_TRUE(pick_audio_peaks(sample.series, sample.window, kPeakSpacingSeconds, kThresholdFactor).empty())
            << sample.name;
    }
}

TEST(PickAudioPeaks, TimeIsTheWindowStartAndScoresSpanTheTrackRange) {
    // lo 0 and hi 1: a peak halfway scores round(3.0), one at 5/8 of the range round(3.5) = 4.
    EXPECT_EQ(picked(quiet_with(60, {{7, 1.0F}, {30, 0.5F}, {50, 0.625F}})),
              (std::vector<AudioPeak>{{3.5, 5}, {15.0, 3}, {25.0, 4}}));
}

TEST(PickAudioPeaks, PeaksCloserThanSixSecondsKeepTheLouder) {
    // 5.5 s apart (11 windows): only the louder; 6.0 s apart (12 windows): both.
    EXPECT_EQ(picked(quiet_with(60, {{20, 0.9F}, {31, 1.0F}})), (std::vector<AudioPeak>{{15.5, 5}}));
    EXPECT_EQ(picked(quiet_with(60, {{20, 0.9F}, {32, 1.0F}})), (std::vector<AudioPeak>{{10.0, 5}, {16.0, 5}}));
}

TEST(PickAudioPeaks, APlateauKeepsItsFirstWindow) {
    EXPECT_EQ(picked(quiet_with(60, {{20, 1.0F}, {21, 1.0F}, {22, 1.0F}})), (std::vector<AudioPeak>{{10.0, 5}}));
}

TEST(PickAudioPeaks, ThePassedWindowAndSpacingAreUsed) {
    // Windows of one second, a spacing of two: g = 2 windows; 1 window apart is too close.
    const auto series = quiet_with(40, {{10, 1.0F}, {11, 0.9F}, {20, 0.8F}, {22, 0.7F}});
    EXPECT_EQ(pick_audio_peaks(series, 1.0, 2.0, 1.0F), (std::vector<AudioPeak>{{10.0, 5}, {20.0, 4}, {22.0, 4}}));
}

TEST(LoudnessSeries, WindowsSpanBlocksAndCountEveryChannel) {
    // Stereo, windows of 2 frames (4 samples); the last partial window is its own root mean square.
    LoudnessSeries series(2);
    ASSERT_TRUE(series.add(std::vector<float>{1.0F, 1.0F, 1.0F}, 2));
    ASSERT_TRUE(series.add(std::vector<float>{1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.5F, 0.5F}, 2));
    EXPECT_EQ(std::move(series).finish(), (std::vector<float>{1.0F, 0.0F, 0.5F}));
}

// Noise at every level a track holds, from near silence to full scale, so that the sums of squares
// round differently depending on the order in which they are added.
std::vector<float> noise_of_every_level(std::size_t count) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> amplitude(-1.0F, 1.0F);
    std::uniform_int_distribution<int> scale(-24, 0);
    std::vector<float> samples(count);
    for (float& sample : samples) {
        sample = std::ldexp(amplitude(random), scale(random));
    }
    return samples;
}

std::vector<float> series_in_blocks(std::span<const float> samples, std::uint64_t window_frames, int channels,
                                    const std::vector<std::size_t>& block_sizes) {
    LoudnessSeries series(window_frames);
    for (std::size_t at = 0, block = 0; at < samples.size(); ++block) {
        const std::size_t size = std::min(block_sizes[block % block_sizes.size()], samples.size() - at);
        EXPECT_TRUE(series.add(samples.subspan(at, size), channels));
        at += size;
    }
    return std::move(series).finish();
}

TEST(LoudnessSeries, AWindowsValueDoesNotDependOnHowItsSamplesCameInBlocks) {
    // Stereo windows of 2,399 frames (4,798 samples, not a multiple of the running sums) and a
    // partial one at the end.
    const std::vector<float> samples = noise_of_every_level(4'798 * 9 + 1'001);
    const std::vector<float> whole = series_in_blocks(samples, 2'399, 2, {samples.size()});
    ASSERT_EQ(whole.size(), 10U);
    for (const auto& block_sizes : std::vector<std::vector<std::size_t>>{
             {1}, {2}, {7}, {8}, {9}, {1'024, 3}, {2'048, 1, 4'797}, {4'798}, {4'799, 13, 5}}) {
        EXPECT_EQ(series_in_blocks(samples, 2'399, 2, block_sizes), whole) << block_sizes.front();
    }

    // Each window's value is its root mean square to a float's precision.
    for (std::size_t window = 0; window < whole.size(); ++window) {
        const std::size_t first = window * 4'798;
        const std::size_t count = std::min<std::size_t>(4'798, samples.size() - first);
        long double squares = 0.0L;
        for (std::size_t at = first; at < first + count; ++at) {
            squares += static_cast<long double>(samples[at]) * samples[at];
        }
        EXPECT_FLOAT_EQ(whole[window], static_cast<float>(std::sqrt(squares / count))) << window;
    }
}

TEST(LoudnessSeries, TwelveHoursOfFullWindowsAndOnePartialAreTheMost) {
    // One frame per window: the 86,401st full window is refused, a partial one after 86,400 is not.
    LoudnessSeries twelve_hours(1);
    ASSERT_TRUE(twelve_hours.add(std::vector<float>(kMostFullWindows, 0.25F), 1));
    EXPECT_EQ(twelve_hours.size(), kMostFullWindows);
    EXPECT_EQ(twelve_hours.add(std::vector<float>{0.25F}, 1).error(), "Analyse limitée à 12 heures d’audio");

    LoudnessSeries with_partial(2);
    ASSERT_TRUE(with_partial.add(std::vector<float>(kMostFullWindows * 2 + 1, 0.25F), 1));
    EXPECT_EQ(std::move(with_partial).finish().size(), kMostFullWindows + 1);
}

}  // namespace
}  // namespace zv::media
