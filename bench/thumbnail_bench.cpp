// Thumbnails of camera-sized photos (6000 × 4000 JPEG): get_media_thumbnail with an empty cache and
// then with a full one, against vipsthumbnail and ImageMagick's convert -thumbnail on the same files,
// in the same run. A peer that is not installed is skipped with a note. Prints figures; never fails.
//
//   ZV_BENCH_THUMBNAILS  number of photos (default 200)
//   ZV_BENCH_DIR         folder of the photos (default the system's temporary folder)

#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/thumbnail_cache.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
// Distinct pictures; the other photos are links to them, so that a large count costs no disk.
constexpr std::size_t kDistinctPictures = 8;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

fs::path bench_folder() {
    const char* text = std::getenv("ZV_BENCH_DIR");
    return text != nullptr && *text != '\0' ? fs::path(text) : fs::temp_directory_path();
}

// Smooth light with fine grain, so that the JPEG has the size and detail of a real photo.
zv::imaging::RgbImage camera_picture(std::uint32_t seed) {
    zv::imaging::RgbImage picture{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t at = picture.offset(x, y);
            const int base[3] = {static_cast<int>(x * 200 / kWidth) + 30, static_cast<int>(y * 180 / kHeight) + 40,
                                 static_cast<int>((x + y + seed * 97) % 256)};
            for (int c = 0; c < 3; ++c) {
                picture.rgb[at + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(base[c] + grain(random), 0, 255));
            }
        }
    }
    return picture;
}

std::optional<std::vector<fs::path>> make_photos(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> photos;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / ("DSC_" + std::to_string(10000 + i) + ".jpg");
        if (i < kDistinctPictures) {
            const auto jpeg = zv::imaging::encode_jpeg(camera_picture(static_cast<std::uint32_t>(i)), 92);
            std::ofstream out(path, std::ios::binary);
            if (!jpeg ||
                !out.write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()))) {
                return std::nullopt;
            }
        } else {
            std::error_code error;
            fs::create_hard_link(photos[i % kDistinctPictures], path, error);
            if (error) {
                fs::copy_file(photos[i % kDistinctPictures], path, error);
            }
            if (error) {
                return std::nullopt;
            }
        }
        photos.push_back(path);
    }
    return photos;
}

std::optional<fs::path> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Runs a program with its output thrown away; gives whether it exited with 0.
bool run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<double> seconds_of(const std::function<bool()>& run) {
    const auto start = Clock::now();
    if (!run()) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void print_row(const char* name, std::optional<double> seconds, std::size_t count) {
    if (!seconds) {
        std::printf("  %-34s failed\n", name);
        return;
    }
    std::printf("  %-34s %8.2f s  %7.1f photos/s\n", name, *seconds, static_cast<double>(count) / *seconds);
}

void print_ratio(const char* peer, std::optional<double> theirs, std::optional<double> ours) {
    if (theirs && ours) {
        std::printf("  ratio %s / get_media_thumbnail: %.2f×\n", peer, *theirs / *ours);
    }
}

}  // namespace

int main() {
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_THUMBNAILS", 200));
    const fs::path work = bench_folder() / ("zv-bench-thumbnails-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(work / "photos", ignored);
    fs::create_directories(work / "vips", ignored);
    fs::create_directories(work / "convert", ignored);
    std::printf("Thumbnails (256 px, JPEG quality 85) of %zu photos of %u × %u in %s\n", count, kWidth, kHeight,
                work.c_str());

    const auto photos = make_photos(work / "photos", count);
    if (!photos) {
        std::printf("cannot write the test photos; nothing measured\n");
        fs::remove_all(work, ignored);
        return 0;
    }
    const auto all_made = [&](const fs::path& data_folder) {
        for (const auto& photo : *photos) {
            const auto answer = zv::imaging::get_media_thumbnail(data_folder, photo.string(), "photo", 512);
            if (!answer || !answer->has_value()) {
                return false;
            }
        }
        return true;
    };
    const auto made = seconds_of([&] { return all_made(work / "data"); });
    const auto served = seconds_of([&] { return all_made(work / "data"); });
    print_row("get_media_thumbnail, empty cache", made, count);
    print_row("get_media_thumbnail, from the cache", served, count);

    std::optional<double> vips;
    if (const auto program = find_program("vipsthumbnail")) {
        std::vector<std::string> arguments = {program->string(), "--size", "256x256", "-o",
                                              (work / "vips" / "%s.jpg[Q=85]").string()};
        for (const auto& photo : *photos) {
            arguments.push_back(photo.string());
        }
        vips = seconds_of([&] { return run_program(arguments); });
        print_row("vipsthumbnail", vips, count);
    } else {
        std::printf("  vipsthumbnail not installed (Debian package libvips-tools): skipped\n");
    }

    std::optional<double> magick;
    if (const auto program = find_program("convert")) {
        magick = seconds_of([&] {
            for (std::size_t i = 0; i < photos->size(); ++i) {
                const auto out = work / "convert" / (std::to_string(i) + ".jpg");
                if (!run_program({program->string(), (*photos)[i].string(), "-thumbnail", "256x256", "-quality", "85",
                                  out.string()})) {
                    return false;
                }
            }
            return true;
        });
        print_row("convert -thumbnail (ImageMagick)", magick, count);
    } else {
        std::printf("  convert not installed (Debian package imagemagick): skipped\n");
    }

    print_ratio("vipsthumbnail", vips, made);
    print_ratio("convert -thumbnail", magick, made);
    fs::remove_all(work, ignored);
    return 0;
}
