/*
 * Runs analyze_audio_peaks on real files that ffmpeg makes in a temporary folder: many containers
 * and codecs, uniform levels, a film with two sound tracks, files that cannot be analysed, and
 * damaged bytes. It also covers an oversized table, the twelve-hour limit and a read error raised
 * by a custom ByteSource. Damaged files are made by finding an ISO base media box by its
 * four-character type and overwriting a field at a fixed offset from it.
 */
#include "media/audio_container.hpp"
#include "media/audio_peaks.hpp"
#include "media/sound_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zv::media {
namespace {

namespace fs = std::filesystem;
using test::SoundSpec;
using ::testing::AnyOf;
using ::testing::DoubleEq;
using ::testing::StartsWith;

class AnalyzeAudioPeaks : public ::testing::Test {
protected:
    // Every file a test makes lives under dir_.
    fs::path sound(const std::string& name, const SoundSpec& spec) { return test::make_sound(dir_ / name, spec); }

    // Turns a result into its error text. A success becomes the "no failure" sentinel, so a
    // comparison against an expected message still prints something readable.
    std::string failure(const fs::path& file) {
        const auto result = analyze_audio_peaks(file);
        return result ? "no failure" : result.error();
    }

    test::TempDir dir_;
};

// The two loud seconds at 4 s and 12 s are found in every container and codec, mono and stereo,
// at 44.1 and 48 kHz; the codecs' priming is not counted as time.
TEST_F(AnalyzeAudioPeaks, FindsTheLoudSecondsInEveryFormat) {
    // The file extension chooses the container unless "-f" forces one: the .m4v file is written as
    // mp4, and the .aac file as raw ADTS.
    const struct {
        const char* name;
        int rate;
        int channels;
        std::vector<std::string> encoding;
    } formats[] = {
        {"aac.mp4", 48'000, 2, {"-c:a", "aac"}},           {"aac.m4v", 44'100, 1, {"-c:a", "aac", "-f", "mp4"}},
        {"alac.mov", 44'100, 2, {"-c:a", "alac"}},         {"pcm.mov", 48'000, 1, {"-c:a", "pcm_s16le"}},
        {"float.mov", 44'100, 2, {"-c:a", "pcm_f32le"}},   {"lame.mp3", 44'100, 1, {"-c:a", "libmp3lame"}},
        {"stereo.mp3", 48'000, 2, {"-c:a", "libmp3lame"}}, {"adts.aac", 44'100, 2, {"-c:a", "aac", "-f", "adts"}},
    };
    for (const auto& format : formats) {
        const fs::path file = sound(format.name, {test::two_bursts(), format.rate, format.channels, format.encoding});
        const auto peaks = analyze_audio_peaks(file);
        ASSERT_TRUE(peaks) << format.name << ": " << peaks.error();
        ASSERT_EQ(peaks->size(), 2U) << format.name;
        // Either of two adjacent window starts, half a second apart, is accepted for each burst.
        // The 0.9 burst must score 5 and the 0.6 burst 4.
        EXPECT_THAT((*peaks)[0].at_seconds, AnyOf(DoubleEq(4.0), DoubleEq(4.5))) << format.name;
        EXPECT_THAT((*peaks)[1].at_seconds, AnyOf(DoubleEq(12.0), DoubleEq(12.5))) << format.name;
        EXPECT_EQ((*peaks)[0].score, 5) << format.name;
        EXPECT_EQ((*peaks)[1].score, 4) << format.name;
    }
}

TEST_F(AnalyzeAudioPeaks, AUniformRecordingHasNoPeakAndIsNoError) {
    // Silence and a steady tone at 0.5 both have no window above the threshold. The result is then
    // an empty success rather than an error.
    for (const double level : {0.0, 0.5}) {
        const auto peaks =
            analyze_audio_peaks(sound("uniform.mov", {{{20.0, level}}, 48'000, 2, {"-c:a", "pcm_s16le"}}));
        ASSERT_TRUE(peaks) << peaks.error();
        EXPECT_TRUE(peaks->empty()) << level;
    }
}

// The picture comes first in the file; a second sound track (loud at 15 s only) is not read.
TEST_F(AnalyzeAudioPeaks, TheFirstSoundTrackIsAnalysedWhateverComesBefore) {
    const SoundSpec first{test::two_bursts(), 48'000, 1, {}};
    // The second track is quiet except for one loud second at 15 s. If it were read, a peak near
    // 15 s would appear.
    const SoundSpec second{{{15.0, 0.05}, {1.0, 0.9}, {4.0, 0.05}}, 48'000, 1, {}};
    const fs::path film = dir_ / "film.mp4";
    // Stream order is video from input 0, then the first sound from input 1, then the second from
    // input 2.
    test::run_ffmpeg({"-f",   "lavfi", "-i",         "testsrc=size=64x48:rate=2:duration=20",
                      "-f",   "lavfi", "-i",         test::sound_source(first),
                      "-f",   "lavfi", "-i",         test::sound_source(second),
                      "-map", "0:v",   "-map",       "1:a",
                      "-map", "2:a",   "-c:v",       "mpeg4",
                      "-c:a", "aac",   film.string()});
    const auto peaks = analyze_audio_peaks(film);
    ASSERT_TRUE(peaks) << peaks.error();
    ASSERT_EQ(peaks->size(), 2U);
    EXPECT_THAT((*peaks)[0].at_seconds, AnyOf(DoubleEq(4.0), DoubleEq(4.5)));
}

TEST_F(AnalyzeAudioPeaks, FilesThatCannotBeAnalysed) {
    const fs::path silent_film = dir_ / "muet.mp4";
    test::run_ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=2:duration=3", "-c:v", "mpeg4", silent_film.string()});
    const fs::path wave = sound("son.wav", {test::two_bursts(), 48'000, 1, {}});
    const fs::path renamed_wave = dir_ / "son.mp4";
    fs::copy_file(wave, renamed_wave);
    const fs::path ac3 = sound("ac3.mp4", {test::two_bursts(), 48'000, 2, {"-c:a", "ac3"}});
    const fs::path one_second = sound("court.mov", {{{1.0, 0.5}}, 44'100, 1, {"-c:a", "pcm_s16le"}});
    const fs::path nothing = dir_.write("vide.mp4", "");

    EXPECT_EQ(failure(silent_film), "Aucune piste audio dans ce fichier.");
    // A file that is not a recognised container gets kUnknownFormatMessage whatever its extension
    // says. The WAV file is refused under both its own name and an .mp4 name.
    EXPECT_EQ(failure(dir_.write("photo.mp4", "\x89PNG\r\n\x1a\n not a film at all")), kUnknownFormatMessage);
    EXPECT_EQ(failure(renamed_wave), kUnknownFormatMessage);
    EXPECT_EQ(failure(wave), kUnknownFormatMessage);
    EXPECT_EQ(failure(nothing), kUnknownFormatMessage);
    EXPECT_EQ(failure(ac3), "Codec audio non pris en charge (AAC/MP3/ALAC/PCM attendus).");
    // Two full windows of 22,050 frames and no partial one.
    EXPECT_EQ(failure(one_second), "Piste audio trop courte ou vide pour l'analyse.");
    // A missing file reports the operating system's error text and code.
    EXPECT_EQ(failure(dir_ / "absent.mp4"), "No such file or directory (os error 2)");
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary ofstream is flushed and closed at the end of the statement.
void write_bytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// The sample rate of the first sound track in its sample description and in its media header.
std::string without_sample_rate(std::string movie) {
    const std::size_t description = movie.find("stsd");
    const std::size_t media_header = movie.find("mdhd");
    // Both searches take the first occurrence, which here belongs to the sole sound track. The
    // first sample entry starts 12 bytes after "stsd" (type 4, version and flags 4, entry count
    // 4). Its 16.16 sample rate sits 32 bytes into that entry.
    movie.replace(description + 12 + 32, 4, std::string(4, '\0'));
    // In a version 0 "mdhd", the timescale follows the type (4), version and flags (4), and the
    // creation and modification times (8).
    movie.replace(media_header + 4 + 4 + 8, 4, std::string(4, '\0'));
    return movie;
}

TEST_F(AnalyzeAudioPeaks, DamagedTracks) {
    const SoundSpec spec{test::two_bursts(), 48'000, 2, {"-c:a", "aac", "-movflags", "+faststart"}};
    const std::string whole = read_bytes(sound("entier.mp4", spec));
    // +faststart puts the index before the media data, so keeping 60% keeps the index but loses
    // samples. That must be reported as a truncated track.
    write_bytes(dir_ / "coupe.mp4", whole.substr(0, whole.size() * 6 / 10));
    const std::string index_last = read_bytes(sound("index_fin.mp4", {test::two_bursts(), 48'000, 2, {"-c:a", "aac"}}));
    // Without +faststart the index is at the end, so the same cut loses it and the file is no
    // longer recognised.
    write_bytes(dir_ / "sans_index.mp4", index_last.substr(0, index_last.size() * 6 / 10));
    const std::string pcm = read_bytes(sound("pcm.mov", {test::two_bursts(), 48'000, 1, {"-c:a", "pcm_s16le"}}));
    write_bytes(dir_ / "sans_frequence.mov", without_sample_rate(pcm));

    EXPECT_EQ(failure(dir_ / "coupe.mp4"),
              "Piste audio tronquée : nombre d’échantillons inférieur à la durée déclarée");
    EXPECT_EQ(failure(dir_ / "sans_index.mp4"), kUnknownFormatMessage);
    EXPECT_EQ(failure(dir_ / "sans_frequence.mov"), "Fréquence audio invalide");
}

// The chunk-offset table of the first track claiming 134 million entries in a few bytes: read as it
// claims, it would take one block of a gigabyte before finding the bytes missing.
std::string with_huge_chunk_table(std::string movie) {
    const std::size_t table = movie.find("stco");
    // The entry count sits 8 bytes after "stco" and is big-endian, so these bytes give 0x08000000
    // = 134,217,728 entries.
    movie.replace(table + 4 + 4, 4, std::string("\x08\x00\x00\x00", 4));
    return movie;
}

TEST_F(AnalyzeAudioPeaks, ATableClaimingGigabytesFailsAsADamagedFile) {
    const std::string movie =
        read_bytes(sound("film.mp4", {test::two_bursts(), 48'000, 2, {"-c:a", "aac", "-movflags", "+faststart"}}));
    write_bytes(dir_ / "table_geante.mp4", with_huge_chunk_table(movie));
    // The claim must fail as an unrecognised file, not as an allocation failure or a crash.
    EXPECT_EQ(failure(dir_ / "table_geante.mp4"), kUnknownFormatMessage);

    // From the layer's first use on, the library gives no block past the cap, whoever asks.
    void* within = av_malloc(kLargestLibraryBlock / 2);
    EXPECT_NE(within, nullptr);
    av_free(within);
    void* past = av_malloc(kLargestLibraryBlock + 1);
    EXPECT_EQ(past, nullptr);
    av_free(past);
}

// Two samples a second make one frame per window: 12 hours are 86,400 frames.
TEST_F(AnalyzeAudioPeaks, TwelveHoursOfSoundAreTheMost) {
    // At 2 samples a second, 43,200 s make exactly 86,400 frames. Adding 0.5 s gives 86,401
    // frames, which is one full window too many.
    const auto silence = [&](const char* name, const char* seconds) {
        fs::path file = dir_ / name;
        test::run_ffmpeg(
            {"-f", "lavfi", "-i", "anullsrc=r=2:cl=mono", "-t", seconds, "-c:a", "pcm_s16le", file.string()});
        return file;
    };
    const auto twelve_hours = analyze_audio_peaks(silence("douze.mov", "43200"));
    ASSERT_TRUE(twelve_hours) << twelve_hours.error();
    // Silence at the limit still succeeds, with no peaks.
    EXPECT_TRUE(twelve_hours->empty());
    EXPECT_EQ(failure(silence("plus.mov", "43200.5")), "Analyse limitée à 12 heures d’audio");
}

// A source that fails after its first bytes, as a disk that goes away would.
class FailingSource final : public ByteSource {
public:
    // bytes_ is declared before memory_, so it is built first and memory_ views its buffer.
    explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)), memory_(std::as_bytes(std::span(bytes_))) {}

    // The first three reads go through to the memory source, and every later read fails with EIO.
    // seek and size never fail, so only a read can interrupt the analysis.
    platform::IoResult<std::size_t> read(std::span<std::byte> buffer) override {
        if (read_ >= reads_before_failure) {
            return std::unexpected(platform::IoError::from_os(EIO));
        }
        ++read_;
        return memory_.read(buffer);
    }
    platform::IoResult<void> seek(std::uint64_t offset) override { return memory_.seek(offset); }
    std::optional<std::uint64_t> size() const override { return memory_.size(); }

private:
    static constexpr int reads_before_failure = 3;
    std::string bytes_;
    MemorySource memory_;
    int read_ = 0;
};

TEST_F(AnalyzeAudioPeaks, AReadErrorInterruptsTheAnalysis) {
    // Sixty seconds of stereo PCM needs more than three reads to analyse.
    const std::string movie =
        read_bytes(sound("long.mov", {{{60.0, 0.3}}, 48'000, 2, {"-c:a", "pcm_s16le", "-movflags", "+faststart"}}));
    MemorySource whole(std::as_bytes(std::span(movie)));
    // The same bytes must analyse cleanly from memory first, so that the later failure can only
    // come from the source.
    ASSERT_TRUE(analyze_audio_source(whole, "mov"));

    FailingSource failing(movie);
    const auto interrupted = analyze_audio_source(failing, "mov");
    ASSERT_FALSE(interrupted);
    // The prefix of the message names the interruption, followed by the OS text for errno 5.
    EXPECT_THAT(interrupted.error(), StartsWith("Lecture audio interrompue : Input/output error (os error 5)"));
}

}  // namespace
}  // namespace zv::media
