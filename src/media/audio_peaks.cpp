#include "media/audio_peaks.hpp"

#include "core/path_guard.hpp"
#include "media/audio_container.hpp"
#include "text/failure.hpp"
#include "text/fill.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace zv::media {
namespace {

// The smallest difference between the quietest and the loudest window that scores divide by.
constexpr float kSmallestRange = 1.1920929e-7F;
constexpr float kLowestScore = 1.0F;
constexpr float kHighestScore = 5.0F;

struct Candidate {
    std::size_t index = 0;
    float value = 0.0F;
};

// The mean and the population standard deviation, both accumulated in 32-bit floats, in order.
std::pair<float, float> mean_and_deviation(std::span<const float> series) {
    const auto count = static_cast<float>(series.size());
    float sum = 0.0F;
    for (const float value : series) {
        sum += value;
    }
    const float mean = sum / count;
    float squares = 0.0F;
    for (const float value : series) {
        const float difference = value - mean;
        squares += difference * difference;
    }
    return {mean, std::sqrt(squares / count)};
}

// Interior windows above the threshold that no neighbour exceeds (a plateau gives several).
std::vector<Candidate> local_maxima_above(std::span<const float> series, float threshold) {
    std::vector<Candidate> candidates;
    for (std::size_t at = 1; at + 1 < series.size(); ++at) {
        const float value = series[at];
        if (value > threshold && value >= series[at - 1] && value >= series[at + 1]) {
            candidates.push_back({at, value});
        }
    }
    return candidates;
}

// Loudest first (equal values in time order); a candidate closer than `gap` windows to one already
// kept is dropped.
std::vector<Candidate> spaced_loudest(std::vector<Candidate> candidates, std::size_t gap) {
    std::ranges::stable_sort(candidates, std::greater{}, &Candidate::value);
    std::set<std::size_t> kept_indices;
    std::vector<Candidate> kept;
    for (const Candidate& candidate : candidates) {
        const std::size_t lowest_clash = candidate.index >= gap ? candidate.index - gap + 1 : 0;
        const auto nearest = kept_indices.lower_bound(lowest_clash);
        if (nearest != kept_indices.end() && *nearest < candidate.index + gap) {
            continue;
        }
        kept_indices.insert(candidate.index);
        kept.push_back(candidate);
    }
    std::ranges::sort(kept, {}, &Candidate::index);
    return kept;
}

std::int64_t score_of(float value, float lowest, float range) {
    const float score = std::round(((value - lowest) / range) * 4.0F + 1.0F);
    return static_cast<std::int64_t>(std::clamp(score, kLowestScore, kHighestScore));
}

// ---- the reading of a track ---------------------------------------------------------------------

struct TrackReading {
    const AudioTrack& track;
    LoudnessSeries series;
    std::uint64_t decoded_frames = 0;
};

std::uint64_t window_frames(int sample_rate) {
    return static_cast<std::uint64_t>(std::trunc(static_cast<double>(sample_rate) * kWindowSeconds));
}

std::expected<void, std::string> add_block(AudioDecoder& decoder, const BlockShape& block, TrackReading& reading) {
    if (static_cast<double>(block.sample_rate) != static_cast<double>(reading.track.sample_rate) ||
        block.frames > kLargestBlockFrames) {
        return text::fail(kUnsupportedBlockMessage);
    }
    reading.decoded_frames += block.frames;
    auto samples = decoder.interleaved();
    if (!samples) {
        return text::fail(kUnsupportedBlockMessage);
    }
    return reading.series.add(*samples, block.channels);
}

// Every block that the decoder can give out now.
std::expected<void, std::string> take_blocks(AudioDecoder& decoder, TrackReading& reading) {
    for (;;) {
        auto block = decoder.receive();
        if (!block) {
            return text::fail(text::fill(kDecodeIncompleteMessage, {block.error()}));
        }
        if (!*block) {
            return {};
        }
        ZV_TRY(add_block(decoder, **block, reading));
    }
}

std::expected<void, std::string> decode(AudioDecoder& decoder, const Packet* packet, TrackReading& reading) {
    if (auto sent = decoder.send(packet); !sent) {
        return text::fail(text::fill(kDecodeIncompleteMessage, {sent.error()}));
    }
    return take_blocks(decoder, reading);
}

// Packet by packet: memory holds one packet, one block, its float copy and the series.
std::expected<std::vector<float>, std::string> read_loudness(AudioContainer& container, AudioDecoder& decoder,
                                                             const AudioTrack& track) {
    TrackReading reading{track, LoudnessSeries(window_frames(track.sample_rate))};
    Packet packet;
    for (;;) {
        auto read = container.read_packet(packet);
        if (!read) {
            return text::fail(text::fill(kReadInterruptedMessage, {read.error()}));
        }
        if (*read == PacketRead::end) {
            break;
        }
        if (packet.track() != track.index) {
            continue;
        }
        ZV_TRY(decode(decoder, &packet, reading));
    }
    ZV_TRY(decode(decoder, nullptr, reading));
    if (track.declared_frames && reading.decoded_frames < *track.declared_frames) {
        return text::fail(kTruncatedMessage);
    }
    return std::move(reading.series).finish();
}

std::string extension_hint(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    if (extension.size() < 2 || !text::is_valid_utf8(extension)) {
        return {};
    }
    return extension.substr(1);
}

}  // namespace

std::expected<void, std::string> LoudnessSeries::add(std::span<const float> samples, int channels) {
    const std::uint64_t window =
        std::max<std::uint64_t>(window_frames_ * static_cast<std::uint64_t>(std::max(channels, 1)), 1);
    for (;;) {
        // A block with fewer channels than the last may find its window already full.
        if (count_ >= window) {
            ZV_TRY(close_window());
        }
        if (samples.empty()) {
            return {};
        }
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), window - count_));
        add_squares(samples.first(take));
        samples = samples.subspan(take);
    }
}

// A float's square is exact in a double (24 significant bits squared need 48). Up to the window's
// next multiple of kSquareLanes one sample at a time, then whole rows of lanes summed in local
// copies that stay in registers, then the rest from lane 0.
void LoudnessSeries::add_squares(std::span<const float> samples) noexcept {
    const auto square = [](float sample) { return static_cast<double>(sample) * static_cast<double>(sample); };
    std::size_t at = 0;
    for (auto lane = static_cast<std::size_t>(count_ % kSquareLanes); lane != 0 && at < samples.size();
         lane = (lane + 1) % kSquareLanes, ++at) {
        sums_of_squares_[lane] += square(samples[at]);
    }
    std::array<double, kSquareLanes> lanes = sums_of_squares_;
    for (; samples.size() - at >= kSquareLanes; at += kSquareLanes) {
        for (std::size_t lane = 0; lane < kSquareLanes; ++lane) {
            lanes[lane] += square(samples[at + lane]);
        }
    }
    for (std::size_t lane = 0; at < samples.size(); ++lane, ++at) {
        lanes[lane] += square(samples[at]);
    }
    sums_of_squares_ = lanes;
    count_ += samples.size();
}

// The root mean square of the window so far; the lanes are added in pairs, always in this order.
float LoudnessSeries::window_value() const noexcept {
    const auto& sums = sums_of_squares_;
    static_assert(kSquareLanes == 8);
    const double total = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    return static_cast<float>(std::sqrt(total / static_cast<double>(count_)));
}

std::expected<void, std::string> LoudnessSeries::close_window() {
    if (values_.size() >= kMostFullWindows) {
        return text::fail(kTwelveHoursMessage);
    }
    values_.push_back(window_value());
    sums_of_squares_.fill(0.0);
    count_ = 0;
    return {};
}

// The twelve-hour bound holds for full windows only.
std::vector<float> LoudnessSeries::finish() && {
    if (count_ > 0) {
        values_.push_back(window_value());
    }
    return std::move(values_);
}

std::vector<AudioPeak> pick_audio_peaks(std::span<const float> series, double window_seconds, double spacing_seconds,
                                        float threshold_factor) {
    if (series.size() < 3 || window_seconds <= 0.0) {
        return {};
    }
    const auto [mean, deviation] = mean_and_deviation(series);
    const auto [lowest, highest] = std::ranges::minmax(series);
    const float threshold = mean + threshold_factor * deviation;
    const auto gap = static_cast<std::size_t>(std::trunc(std::max(spacing_seconds / window_seconds, 1.0)));
    const float range = std::max(highest - lowest, kSmallestRange);

    std::vector<AudioPeak> peaks;
    for (const Candidate& kept : spaced_loudest(local_maxima_above(series, threshold), gap)) {
        peaks.push_back({static_cast<double>(kept.index) * window_seconds, score_of(kept.value, lowest, range)});
    }
    return peaks;
}

std::expected<std::vector<AudioPeak>, std::string> analyze_audio_source(ByteSource& source,
                                                                        std::string_view extension_hint) {
    auto container = AudioContainer::open(source, extension_hint);
    if (!container) {
        return text::fail(kUnknownFormatMessage);
    }
    const std::optional<AudioTrack> track = container->first_audio_track();
    if (!track) {
        return text::fail(kNoAudioTrackMessage);
    }
    if (track->sample_rate == 0) {
        return text::fail(kInvalidRateMessage);
    }
    auto decoder = AudioDecoder::open(*container, *track);
    if (!decoder) {
        return text::fail(kUnsupportedCodecMessage);
    }
    auto series = ZV_TRY(read_loudness(*container, *decoder, *track));
    if (series.size() < kFewestValues) {
        return text::fail(kTooShortMessage);
    }
    return pick_audio_peaks(series, kWindowSeconds, kPeakSpacingSeconds, kThresholdFactor);
}

// The pinned folders and the file stay open until the analysis has returned.
std::expected<std::vector<AudioPeak>, std::string> analyze_audio_peaks(const std::filesystem::path& path) {
    auto opened = ZV_TRY(core::open_regular_file(path, platform::OpenMode::read_existing_file));
    HandleSource source(opened.file());
    return analyze_audio_source(source, extension_hint(path));
}

}  // namespace zv::media
