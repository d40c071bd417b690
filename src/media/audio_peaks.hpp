#pragma once

// The loud moments of a sound track: the track is decoded into a loudness series of one value per
// half second (the root mean square of the window's samples, all channels together), and the
// outstanding local maxima of that series are kept, at least six seconds apart, each scored from 1
// to 5 within the range of the whole track. Nothing is written; no state is kept between calls.

#include "json/field.hpp"
#include "media/byte_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::media {

inline constexpr std::string_view kUnknownFormatMessage =
    "Format vidéo/audio non reconnu (essayez un MP4/MOV avec audio AAC).";
inline constexpr std::string_view kNoAudioTrackMessage = "Aucune piste audio dans ce fichier.";
inline constexpr std::string_view kInvalidRateMessage = "Fréquence audio invalide";
inline constexpr std::string_view kUnsupportedCodecMessage =
    "Codec audio non pris en charge (AAC/MP3/ALAC/PCM attendus).";
inline constexpr std::string_view kReadInterruptedMessage = "Lecture audio interrompue : {}";
inline constexpr std::string_view kDecodeIncompleteMessage = "Décodage audio incomplet : {}";
inline constexpr std::string_view kUnsupportedBlockMessage = "Paramètres ou bloc audio non pris en charge";
inline constexpr std::string_view kTwelveHoursMessage = "Analyse limitée à 12 heures d’audio";
inline constexpr std::string_view kTruncatedMessage =
    "Piste audio tronquée : nombre d’échantillons inférieur à la durée déclarée";
inline constexpr std::string_view kTooShortMessage = "Piste audio trop courte ou vide pour l'analyse.";

inline constexpr double kWindowSeconds = 0.5;
inline constexpr double kPeakSpacingSeconds = 6.0;
inline constexpr float kThresholdFactor = 1.8F;
// Twelve hours of half-second windows; one final partial window may follow.
inline constexpr std::size_t kMostFullWindows = 86'400;
inline constexpr std::size_t kFewestValues = 3;
inline constexpr std::uint64_t kLargestBlockFrames = 1'048'576;

// One suggested moment.
struct AudioPeak {
    double at_seconds = 0.0;  // start of the window that holds the peak
    std::int64_t score = 0;   // 1 (weakest) to 5 (loudest)

    friend bool operator==(const AudioPeak&, const AudioPeak&) = default;

    static constexpr std::string_view json_name = "AudioPeak";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&AudioPeak::at_seconds>("atSeconds"), json::field<&AudioPeak::score>("score"));
};

// The running sums of squares of a loudness window.
inline constexpr std::size_t kSquareLanes = 8;

// The loudness series of interleaved samples, window by window. Sums carry over from one block to
// the next, so windows span blocks. A window's squares are summed in kSquareLanes running sums, the
// sample at position p of the window going to sum p mod kSquareLanes, and the sums are added in one
// fixed order when the window closes: the compiler pairs the independent sums in vector registers,
// where one running sum would wait for each addition in turn; and as the lane follows the position
// in the window, not in the block, a window's value does not depend on how its samples were split
// into blocks.
class LoudnessSeries {
public:
    explicit LoudnessSeries(std::uint64_t window_frames) : window_frames_(window_frames) {}

    // Adds a block's samples; `channels` sets the window's length in samples (0 counts as 1). Fails
    // with "Analyse limitée à 12 heures d’audio" when a window completes beyond the twelve hours.
    std::expected<void, std::string> add(std::span<const float> samples, int channels);

    // The series, with the partial window last when one was begun.
    std::vector<float> finish() &&;

    std::size_t size() const noexcept { return values_.size(); }

private:
    void add_squares(std::span<const float> samples) noexcept;
    float window_value() const noexcept;
    std::expected<void, std::string> close_window();

    std::uint64_t window_frames_;
    std::array<double, kSquareLanes> sums_of_squares_{};
    std::uint64_t count_ = 0;
    std::vector<float> values_;
};

// The peaks of a series: interior local maxima above mean + factor × standard deviation, the
// louder kept first when two are closer than the spacing, in time order. Never fails.
std::vector<AudioPeak> pick_audio_peaks(std::span<const float> series, double window_seconds, double spacing_seconds,
                                        float threshold_factor);

// Reads the file (through the path guard) and gives its peaks, or the one text of the failure.
std::expected<std::vector<AudioPeak>, std::string> analyze_audio_peaks(const std::filesystem::path& path);

// The same over bytes already open; `extension_hint` helps the probe ("" for none).
std::expected<std::vector<AudioPeak>, std::string> analyze_audio_source(ByteSource& source,
                                                                        std::string_view extension_hint);

}  // namespace zv::media
