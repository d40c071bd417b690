/*
 * Makes test sound files by running the ffmpeg program. The source is a lavfi aevalsrc 440 Hz sine
 * whose amplitude is a step function built from consecutive stretches. The source string carries
 * the sample rate, the channel layout and a duration equal to the sum of the stretches. make_sound
 * adds the encoding options and the output path, and run_ffmpeg puts quiet, non-interactive,
 * overwriting options first and throws with ffmpeg's error output when its exit code is not zero.
 */
#include "media/sound_fixtures.hpp"

#include "host/child_process.hpp"

#include <chrono>
#include <cstdio>
#include <numeric>
#include <stdexcept>

namespace zv::test {
namespace {

std::string number(double value) {
    char text[32];
    // %f never uses exponent form, so ffmpeg's expression parser always gets a plain decimal, such
    // as 4 written as 4.000000.
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The level as a sum of gates, one per stretch: gte(t,from)*lt(t,to)*level.
std::string level_expression(const std::vector<Stretch>& stretches) {
    // The leading "0" keeps the expression valid when every stretch is silent, and silent
    // stretches add no term. For two_bursts the second term is
    // gte(t,4.000000)*lt(t,5.000000)*0.900000.
    std::string expression = "0";
    double from = 0.0;
    for (const Stretch& stretch : stretches) {
        // Each gate covers [from, to), so two adjacent stretches never both count at a shared
        // boundary.
        const double to = from + stretch.seconds;
        if (stretch.level != 0.0) {
            expression += "+gte(t," + number(from) + ")*lt(t," + number(to) + ")*" + number(stretch.level);
        }
        from = to;
    }
    return expression;
}

}  // namespace

// The stretches add up to 4+1+7+1+7 = 20 seconds.
std::vector<Stretch> two_bursts() { return {{4.0, 0.05}, {1.0, 0.9}, {7.0, 0.05}, {1.0, 0.6}, {7.0, 0.05}}; }

std::string sound_source(const SoundSpec& spec) {
    const double seconds = std::accumulate(spec.stretches.begin(), spec.stretches.end(), 0.0,
                                           [](double sum, const Stretch& stretch) { return sum + stretch.seconds; });
    // Quoted: the expression's commas would otherwise split the filter graph.
    return "aevalsrc=exprs='(" + level_expression(spec.stretches) + ")*sin(2*PI*440*t)'" +
           ":s=" + std::to_string(spec.sample_rate) + ":c=" + (spec.channels == 2 ? "stereo" : "mono") +
           ":d=" + number(seconds);
}

void run_ffmpeg(const std::vector<std::string>& arguments) {
    // -y overwrites an existing file without asking, and -nostdin keeps ffmpeg from reading the
    // terminal.
    std::vector<std::string> full{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    ChildProcess ffmpeg(ZV_FFMPEG_PROGRAM, {}, full);
    const std::string errors = ffmpeg.error_output();
    // Any exit code other than 0 within two minutes counts as a failure.
    if (ffmpeg.wait_exit(std::chrono::minutes(2)) != 0) {
        throw std::runtime_error("ffmpeg failed: " + errors);
    }
}

std::filesystem::path make_sound(const std::filesystem::path& file, const SoundSpec& spec) {
    // ffmpeg applies options to the file named after them: "-f lavfi" to the input, and the
    // encoding options to the output path that follows them.
    std::vector<std::string> arguments{"-f", "lavfi", "-i", sound_source(spec)};
    arguments.insert(arguments.end(), spec.encoding.begin(), spec.encoding.end());
    arguments.push_back(file.string());
    run_ffmpeg(arguments);
    return file;
}

}  // namespace zv::test
