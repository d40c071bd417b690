// The audio reader over any bytes, probed with each extension hint it may be given: it gives
// peaks or one of its texts, never a crash, and the peaks it gives are in time order, on window
// starts, scored from 1 to 5.

#include "fuzz_support.hpp"
#include "media/audio_peaks.hpp"

#include <array>
#include <cmath>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zv::fuzz::require;
    constexpr std::array<std::string_view, 4> kHints{"", "mp4", "mp3", "aac"};
    if (size == 0) {
        return 0;
    }
    const std::string_view hint = kHints[data[0] % kHints.size()];
    zv::media::MemorySource source(std::as_bytes(std::span(data + 1, size - 1)));
    const auto peaks = zv::media::analyze_audio_source(source, hint);
    if (!peaks) {
        require(!peaks.error().empty(), "a failure has its text");
        return 0;
    }
    double previous = -1.0;
    for (const auto& peak : *peaks) {
        require(peak.score >= 1 && peak.score <= 5, "scores from 1 to 5");
        require(peak.at_seconds > previous, "peaks in time order");
        require(std::fmod(peak.at_seconds, zv::media::kWindowSeconds) == 0.0, "a peak starts a window");
        previous = peak.at_seconds;
    }
    return 0;
}
