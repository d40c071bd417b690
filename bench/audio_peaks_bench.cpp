// The audio analysis of a wedding film's sound (48 kHz stereo AAC in MP4, one hour by default)
// against the decode alone, as ffmpeg does it to raw floats thrown away: what a user would run to
// read the sound at all. Same file, same run, order reversed every other round; the file's pages
// stay in memory, so both are bound by the AAC decoder. Prints figures; never fails.
//
//   ZV_BENCH_AUDIO_SECONDS  length of the sound (default 3600)
//   ZV_BENCH_DIR            folder of the file (default the system's temporary folder); the film is
//                           kept there between runs (zv-bench-audio/), as making an hour of AAC
//                           takes longer than the measure
//   ZV_BENCH_ROUNDS         runs of each, the best is kept (default 3)

#include "media/audio_peaks.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

constexpr int kNameWidth = 34;

// Pink noise under a tone: a sound whose every band carries data, as a recorded room does, so
// that the decoder has the work of a real track.
std::vector<std::string> make_sound_command(const fs::path& file, std::uint64_t seconds) {
    const std::string length = std::to_string(seconds);
    return {"ffmpeg",
            "-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "anoisesrc=color=pink:amplitude=0.2:sample_rate=48000:duration=" + length,
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=48000:duration=" + length,
            "-filter_complex",
            "[0:a][1:a]amix=inputs=2,aformat=channel_layouts=stereo",
            "-c:a",
            "aac",
            "-b:a",
            "192k",
            file.string()};
}

// The film of that length made once and kept: made under a temporary name, then renamed, so that
// an interrupted run leaves no half film for the next to measure.
bool have_film(const fs::path& film, std::uint64_t seconds) {
    std::error_code ignored;
    if (fs::is_regular_file(film, ignored)) {
        return true;
    }
    const fs::path part = film.parent_path() / (film.stem().string() + "-" + std::to_string(getpid()) + ".part.mp4");
    if (!run_program(make_sound_command(part, seconds))) {
        fs::remove(part, ignored);
        return false;
    }
    fs::rename(part, film, ignored);
    return !ignored;
}

}  // namespace

int main() {
    const std::uint64_t seconds = std::max<std::uint64_t>(10, env_number("ZV_BENCH_AUDIO_SECONDS", 3600));
    const int rounds = env_rounds(3);
    const fs::path work = bench_folder() / "zv-bench-audio";
    std::error_code ignored;
    fs::create_directories(work, ignored);
    const fs::path film = work / ("film-" + std::to_string(seconds) + "s.mp4");
    std::printf("Audio peaks of %llu s of 48 kHz stereo AAC (192 kb/s) in MP4 in %s, best of %d, order alternated\n",
                static_cast<unsigned long long>(seconds), work.c_str(), rounds);
    if (!find_program("ffmpeg")) {
        std::printf("  ffmpeg not installed (Debian package ffmpeg): nothing measured\n");
        return 0;
    }
    if (!have_film(film, seconds)) {
        std::printf("cannot make the sound; nothing measured\n");
        return 0;
    }

    const std::vector<std::string> decode_command{"ffmpeg",      "-hide_banner", "-loglevel", "error", "-nostdin", "-i",
                                                  film.string(), "-f",           "f32le",     "-y",    "/dev/null"};
    std::size_t peaks = 0;
    const std::vector<Contender> contenders{
        {"analyze_audio_peaks",
         [&] {
             const auto found = zv::media::analyze_audio_peaks(film);
             peaks = found ? found->size() : 0;
             return found.has_value();
         }},
        {"ffmpeg -f f32le (decode alone)", [&] { return run_program(decode_command); }},
    };
    const auto best = alternated_best_seconds(rounds, contenders, [] {});

    const Rates speed = [seconds](double taken) {
        return formatted("%7.0f× real time", static_cast<double>(seconds) / taken);
    };
    print_row("analyze_audio_peaks", kNameWidth, best[0], speed);
    std::printf("  %zu peak(s) found\n", peaks);
    print_row("ffmpeg -f f32le (decode alone)", kNameWidth, best[1], speed);
    print_command(decode_command);
    print_ratio("ffmpeg decode", best[1], "analyze_audio_peaks", best[0],
                "both are bound by the AAC decoder; the analysis adds the float copy and the sums of squares");
    return 0;
}
