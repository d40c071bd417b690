// The embedded previews of a card of RAW files written out as JPEG files: extract_raw_preview_files
// against exiftool writing the same previews in one process (-b -PreviewImage -w). The RAW-like
// files have a camera's layout: a TIFF header as CR2 files have it, the first directory pointing at
// a large preview (3000 × 2000) and the second at a 160 × 120 thumbnail, then raw data up to 25 MiB
// (a hole, which reads as zeros without costing disk; the files are links to a few distinct ones).
// Same files, same run, order reversed every other round, the files' pages in memory. Before the
// figures, the previews of one file are compared byte for byte with exiftool's. Ours runs on one
// thread per core and on one thread (what one core gives); exiftool runs as one process, as its
// exact command line is typed, and as one process per core over equal shares of the files (xargs
// -P), and once more followed by a flush of its files (sync -f), the durability ours gives. Three
// rows split our time: the search alone (read, scan, proof decode on every core), the scan and
// proof decode of heads already in memory on one thread, and the previews' verified writes alone
// (staged, flushed, read back from the storage, named), the floor the storage sets. Our peak memory
// is measured in a process of its own (this program run again with --extract) against the decode
// cap + 64 MiB.
// Prints figures; never fails.
//
//   ZV_BENCH_RAW_FILES  number of RAW files (default 200)
//   ZV_BENCH_DIR        folder of the files (default the system's temporary folder)
//   ZV_BENCH_ROUNDS     runs of each, the best is kept (default 3)

#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/decode.hpp"
#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/raw_preview.hpp"
#include "runtime/at_once.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <thread>
#include <string_view>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kRawFileBytes = 25ULL * 1024 * 1024;
constexpr std::size_t kDistinctFiles = 8;
constexpr std::uint32_t kPreviewAt = 0x1000;
constexpr int kNameWidth = 44;

// Smooth light with fine grain: the JPEG has the size and detail of a camera's preview.
Bytes camera_jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    zv::imaging::RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = picture.offset(x, y);
            const int base[3] = {static_cast<int>(x * 200 / width) + 30, static_cast<int>(y * 180 / height) + 40,
                                 static_cast<int>((x + y + seed * 97) % 256)};
            for (int c = 0; c < 3; ++c) {
                picture.rgb[at + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(base[c] + grain(random), 0, 255));
            }
        }
    }
    auto jpeg = zv::imaging::encode_jpeg(picture, 92);
    return jpeg ? *jpeg : Bytes{};
}

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void entry(Bytes& out, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, 1);
    put32(out, value);
}

// The head of a CR2-like file: "II*\0", IFD 0 at 16 after the "CR" mark (old-style JPEG compression,
// the preview as its strip), IFD 1 with the thumbnail, then both pictures.
Bytes raw_head(const Bytes& preview, const Bytes& thumbnail) {
    Bytes head = {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0};
    const auto preview_length = static_cast<std::uint32_t>(preview.size());
    const std::uint32_t thumbnail_at = kPreviewAt + preview_length;
    const std::uint32_t ifd1_at = 16 + 2 + 3 * 12 + 4;
    put16(head, 3);
    entry(head, 0x0103, 3, 6);
    entry(head, 0x0111, 4, kPreviewAt);
    entry(head, 0x0117, 4, preview_length);
    put32(head, ifd1_at);
    put16(head, 2);
    entry(head, 0x0201, 4, thumbnail_at);
    entry(head, 0x0202, 4, static_cast<std::uint32_t>(thumbnail.size()));
    put32(head, 0);
    head.resize(kPreviewAt, 0);
    head.insert(head.end(), preview.begin(), preview.end());
    head.insert(head.end(), thumbnail.begin(), thumbnail.end());
    return head;
}

std::optional<std::vector<fs::path>> make_raw_files(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / ("IMG_" + std::to_string(1000 + i) + ".CR2");
        std::error_code error;
        if (i < kDistinctFiles) {
            const auto seed = static_cast<std::uint32_t>(i);
            const Bytes head = raw_head(camera_jpeg(3000, 2000, seed), camera_jpeg(160, 120, seed + 100));
            if (!write_file(path, head)) {
                return std::nullopt;
            }
            fs::resize_file(path, kRawFileBytes, error);
        } else if (!link_or_copy(files[i % kDistinctFiles], path)) {
            return std::nullopt;
        }
        if (error) {
            return std::nullopt;
        }
        files.push_back(path);
    }
    return files;
}

bool same_file_content(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    return first && second &&
           std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// The previews' verified writes alone, as the extraction makes them: each preview, already in
// memory, staged in a temporary file, flushed and read back from the storage on one thread per
// core, then named in the order of the files, 16 to a flush of the folder. What the storage costs
// the extraction, whatever the search costs.
bool write_verified_previews(const std::vector<Bytes>& previews, std::size_t count, const fs::path& destination) {
    const auto root = zv::core::OutputRoot::pin(destination, true);
    if (!root) {
        return false;
    }
    const zv::core::DirectoryChain* folder = &root->chain();
    std::vector<std::optional<zv::core::StagedWrite>> staged(count);
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    zv::runtime::for_each_at_once(zv::runtime::core_count(), [&](std::size_t) {
        for (std::size_t i = next++; i < count; i = next++) {
            const Bytes& preview = previews[i % previews.size()];
            auto file = zv::core::stage_unique_write(
                *folder, "IMG_" + std::to_string(1000 + i) + ".jpg",
                std::string_view(reinterpret_cast<const char*>(preview.data()), preview.size()));
            if (!file || !zv::core::verify_staged_write(*file)) {
                failed = true;
                continue;
            }
            staged[i].emplace(std::move(*file));
        }
    });
    std::vector<zv::core::StagedWrite> group;
    for (std::size_t i = 0; i < count && !failed; ++i) {
        group.push_back(std::move(*staged[i]));
        if (group.size() == 16 || i + 1 == count) {
            const auto outcomes = zv::core::write_unique_files(*folder, group);
            failed = std::ranges::any_of(outcomes, [](const auto& outcome) { return !outcome.has_value(); });
        }
    }
    return !failed;
}

// The extraction alone, for its peak memory: `--extract CARD DESTINATION [THREADS]`.
int extract_alone(const char* card, const char* destination, std::size_t threads) {
    const auto summary = zv::imaging::extract_raw_preview_files(
        card, destination, [](const auto&) {}, threads);
    const auto peak = own_peak_memory();
    if (!summary || summary->failed != 0 || !peak) {
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(*peak));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::string_view(argv[1]) == "--extract") {
        return extract_alone(argv[2], argv[3],
                             argc == 5 ? std::strtoull(argv[4], nullptr, 10) : zv::imaging::raw_search_threads());
    }
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_RAW_FILES", 200));
    const int rounds = env_rounds(3);
    const fs::path work = bench_folder() / ("zv-bench-raw-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(work / "card", ignored);
    std::printf("Previews of %zu RAW-like files of 25 MiB (a 3000 × 2000 preview and a thumbnail) in %s, best of %d\n",
                count, work.c_str(), rounds);
    const auto files = make_raw_files(work / "card", count);
    if (!files) {
        std::printf("cannot write the RAW files; nothing measured\n");
        fs::remove_all(work, ignored);
        return 0;
    }
    const auto extract_on = [&](std::size_t threads) {
        const auto summary = zv::imaging::extract_raw_preview_files(
            work / "card", work / "ours", [](const auto&) {}, threads);
        return summary.has_value() && summary->extracted == count;
    };
    const auto extract = [&] { return extract_on(zv::imaging::raw_search_threads()); };
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t share = (count + cores - 1) / cores;
    // The same command, one process per core, each over its share of the files.
    const std::vector<std::string> exiftool_per_core = {
        "sh", "-c",
        "ls " + (work / "card").string() + "/*.CR2 | xargs -P " + std::to_string(cores) + " -n " +
            std::to_string(share) + " exiftool -q -b -PreviewImage -w " + (work / "peer").string() + "/%f.jpg"};
    std::vector<std::string> exiftool_command = {"exiftool",      "-q", "-b",
                                                 "-PreviewImage", "-w", (work / "peer").string() + "/%f.jpg"};
    for (const auto& file : *files) {
        exiftool_command.push_back(file.string());
    }
    const bool has_exiftool = find_program("exiftool").has_value();
    const ProgramOutput quiet{.hide_errors = true};
    std::vector<Contender> contenders{{"extract_raw_preview_files", extract},
                                      {"extract_raw_preview_files, one thread", [&] { return extract_on(1); }}};
    if (has_exiftool) {
        contenders.push_back({"exiftool -b -PreviewImage", [&] { return run_program(exiftool_command, quiet); }});
        contenders.push_back({"exiftool per core", [&] { return run_program(exiftool_per_core, quiet); }});
        contenders.push_back({"exiftool, then flushed", [&] {
                                  return run_program(exiftool_command, quiet) &&
                                         run_program({"sync", "-f", (work / "peer").string()}, quiet);
                              }});
    }
    const auto clear_outputs = [&] {
        fs::remove_all(work / "ours", ignored);
        fs::remove_all(work / "peer", ignored);
        fs::create_directories(work / "peer", ignored);
    };
    clear_outputs();
    if (has_exiftool && extract() && run_program(exiftool_command, quiet)) {
        const bool same = same_file_content(work / "ours" / "IMG_1000.jpg", work / "peer" / "IMG_1000.jpg");
        std::printf("  the previews written %s exiftool's, byte for byte\n", same ? "equal" : "DIFFER FROM");
    }
    // The search alone (read, scan, proof decode), without the verified writes.
    const auto search_only = best_seconds(
        rounds, [] {},
        [&] {
            const auto probes = zv::imaging::probe_raw_previews(*files);
            return std::ranges::all_of(probes, [](const auto& probe) { return probe.has_preview; });
        });
    // The proof decodes alone: the search's scan and decode on the heads already in memory.
    std::vector<zv::imaging::MediaBytes> heads;
    for (std::size_t i = 0; i < std::min(count, kDistinctFiles); ++i) {
        auto head = zv::imaging::read_media_bytes((*files)[i]);
        heads.push_back(head ? std::move(*head) : zv::imaging::MediaBytes{});
        heads.back().resize(std::min<std::size_t>(heads.back().size(), zv::imaging::kRawScanWindowBytes));
    }
    const auto decode_only = best_seconds(
        rounds, [] {},
        [&] {
            bool chosen = true;
            for (std::size_t i = 0; i < count; ++i) {
                const auto preview = zv::imaging::choose_raw_preview(heads[i % heads.size()]);
                chosen = chosen && preview && preview->has_value();
            }
            return chosen;
        });
    // The verified writes alone, of the same previews.
    std::vector<Bytes> previews;
    for (const auto& head : heads) {
        const auto chosen = zv::imaging::choose_raw_preview(head);
        if (chosen && *chosen) {
            const auto at = head.begin() + static_cast<std::ptrdiff_t>((*chosen)->offset);
            previews.emplace_back(at, at + static_cast<std::ptrdiff_t>((*chosen)->length));
        }
    }
    const fs::path written = work / "written";
    const auto writes_only = best_seconds_writing(
        rounds, [&] { fs::remove_all(written, ignored); },
        [&] { return previews.size() == heads.size() && write_verified_previews(previews, count, written); });
    const auto best = alternated_best_seconds(rounds, contenders, clear_outputs);
    const Rates per_file = [count](double seconds) {
        return formatted("%7.1f files/s", static_cast<double>(count) / seconds);
    };
    print_row("extract_raw_preview_files, every core", kNameWidth, best[0], per_file);
    print_row("extract_raw_preview_files, one thread", kNameWidth, best[1], per_file);
    print_row("  of which the search (probe_raw_previews)", kNameWidth, search_only, per_file);
    print_row("  of which scan and proof decode in memory", kNameWidth, decode_only, per_file);
    print_row("  of which the verified writes alone", kNameWidth, writes_only, per_file);
    std::optional<double> peer;
    std::optional<double> peer_per_core;
    if (has_exiftool) {
        peer = best[2];
        peer_per_core = best[3];
        print_row("exiftool -b -PreviewImage (one process)", kNameWidth, peer, per_file);
        print_command(exiftool_command);
        print_row("exiftool, one process per core", kNameWidth, peer_per_core, per_file);
        print_command(exiftool_per_core);
        print_row("exiftool, then its files flushed (sync -f)", kNameWidth, best[4], per_file);
    } else {
        std::printf("  exiftool not installed (Debian package libimage-exiftool-perl): skipped\n");
    }
    const std::string note = "ours proves each preview by decoding it, " + std::to_string(cores) +
                             " files at once; exiftool follows the directory's pointer and decodes nothing";
    print_ratio("exiftool", peer, "extract_raw_preview_files", best[0], note);
    print_ratio("exiftool per core", peer_per_core, "extract_raw_preview_files", best[0]);
    print_ratio("exiftool, then flushed", has_exiftool ? best[4] : std::nullopt, "extract_raw_preview_files", best[0]);
    print_ratio("exiftool", peer, "the verified writes alone", writes_only,
                "the floor the storage sets: every preview flushed and read back from it; exiftool leaves its "
                "files to the system's cache");
    print_ratio("our one thread", best[1], "extract_raw_preview_files", best[0]);
    clear_outputs();
    print_peak_memory("extract_raw_preview_files",
                      peak_memory_reported_by({fs::read_symlink("/proc/self/exe", ignored).string(), "--extract",
                                               (work / "card").string(), (work / "ours").string()},
                                              work / "peak.txt"),
                      zv::imaging::kMaxDecodedBytes);
    fs::remove_all(work, ignored);
    return 0;
}
