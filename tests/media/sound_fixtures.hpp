#pragma once

// Sound files for the analysis tests, made by the ffmpeg program: a 440 Hz tone whose level changes
// at known times (level 0 is silence), in the container that the file's extension names.

#include <filesystem>
#include <string>
#include <vector>

namespace zv::test {

// A stretch of the tone: its length in seconds and its level (peak amplitude, full scale 1.0).
struct Stretch {
    double seconds = 0.0;
    double level = 0.0;
};

struct SoundSpec {
    std::vector<Stretch> stretches;
    int sample_rate = 48'000;
    int channels = 1;
    // The ffmpeg options that choose the encoding, such as {"-c:a", "aac"}.
    std::vector<std::string> encoding;
};

// Twenty seconds of a quiet tone (level 0.05) with two loud seconds: 0.9 from 4 s, 0.6 from 12 s.
std::vector<Stretch> two_bursts();

// The lavfi source of the sound, for an ffmpeg input ("-f lavfi -i SOURCE").
std::string sound_source(const SoundSpec& spec);

// Runs ffmpeg with the arguments (after its own quiet, non-interactive options and -y); throws
// with its error output when it fails.
void run_ffmpeg(const std::vector<std::string>& arguments);

// Writes the sound into `file`; gives the path.
std::filesystem::path make_sound(const std::filesystem::path& file, const SoundSpec& spec);

}  // namespace zv::test
