// The media scan of a project folder against the shell's way of reading the same files, and the
// EXIF of a folder of JPEG pictures against exiftool printing the same tags. Prints figures; never
// fails.
//
//   ZV_BENCH_SCAN_FILES   files of the project folder (default 20000: all small but 10 of 20 MiB)
//   ZV_BENCH_EXIF_FILES   JPEG pictures for the EXIF figures (default 1000)
//   ZV_BENCH_DIR          where the folders are made (default the system's temporary folder)
//   ZV_BENCH_ROUNDS       runs of each, the best is kept (default 3)
//
// The first scan fingerprints every file (SHA-256 of the whole content, size, time, kind), lists
// the folder twice and writes every row into a new catalogue; its peer is `find -type f` piped to
// `sha256sum` through xargs (its command line is printed). Both read from the page cache, warmed by
// the first round: the figures compare the work done per file, not the device. The peer leans in
// the scan's favour: Debian's sha256sum hashes in its own portable code (about 230 MB/s here) where
// the scan's SHA-256 uses the processor's SHA instructions (about 1.3 GB/s), and the scan hashes a
// large file's blocks on a helper thread while it reads the next; the peer pays its process starts
// once per batch of names. The split rows below the first scan say what is left besides hashing.
//
// What bounds the scan now: the SHA-256 of every byte (about 0.65 s of the 862 MiB at 1.3 GB/s),
// then per file the safe open through the folder the walk holds (the name looked at, the file
// opened, its kind and extra streams checked, size and time read before and after) and its two
// short reads; the two listings (about 0.2 s each); the recording (about 0.4 s: one transaction, the
// statements prepared once, each path key the folder's key taken once plus the name lower-cased).
// The split rows show these parts. What bounds the EXIF reading: one safe open and one read of at
// most 256 KiB per picture; exiftool pays its start-up once and reads every tag of every file.

#include "core/scan_inventory.hpp"
#include "db/connection.hpp"
#include "db/media_scans.hpp"
#include "db/migrations.hpp"
#include "imaging/exif_record.hpp"
#include "imaging/media_inspection.hpp"
#include "support/bench_support.hpp"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zv::bench;
namespace fs = std::filesystem;

constexpr int kNameWidth = 34;
constexpr std::uint64_t kLargeFiles = 10;
constexpr std::uint64_t kLargeBytes = 20 * 1024 * 1024;
constexpr std::uint64_t kFilesPerFolder = 250;

// Mostly small pictures and sidecars (4 to 64 KiB) in folders of 250, and a few large rushes.
std::uint64_t make_project_folder(const fs::path& root, std::uint64_t count) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> small_size(4 * 1024, 64 * 1024);
    static constexpr const char* kExtensions[] = {".jpg", ".cr3", ".xmp", ".mp4"};
    std::uint64_t bytes = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const bool large = i < kLargeFiles;
        const std::uint64_t size = large ? kLargeBytes : small_size(random);
        const fs::path file = root / ("dossier_" + std::to_string(i / kFilesPerFolder)) /
                              ("IMG_" + std::to_string(i) + kExtensions[i % 4]);
        if (!write_random_file(file, size, random)) return 0;
        bytes += size;
    }
    return bytes;
}

zv::db::Connection new_catalogue(const fs::path& folder) {
    fs::remove(folder / "bench.db");
    auto db = zv::db::open_database_readwrite(folder / "bench.db");
    if (!db || !zv::db::migrate_catalogue(**db, folder / "bench.db")) return {};
    (void)zv::db::execute_batch(**db,
                                "INSERT INTO projects(id,name,created_at,updated_at,status) "
                                "VALUES('p','Bench','t','t','active')");
    return std::move(*db);
}

bool scan_into(zv::db::Connection& db, const fs::path& root) {
    auto summary = zv::db::record_media_scan(*db, "p", zv::core::scan_folder_inventory(root), std::nullopt);
    return summary.has_value() && summary->complete;
}

// Where the first scan's time goes: one listing of the tree, the whole inventory (two listings and
// every file read and hashed through the folders the walk holds), and the recording of that
// inventory into a new catalogue.
void print_scan_split(const fs::path& base, const fs::path& root, int rounds, const Rates& rates) {
    const auto listing = best_seconds(
        rounds, [] {}, [&] { return zv::core::inventory_folder(root).has_value(); });
    zv::core::MediaInventory inventory;
    const auto reading = best_seconds(
        rounds, [] {},
        [&] {
            inventory = zv::core::scan_folder_inventory(root);
            return inventory.issues.empty();
        });
    zv::db::Connection db;
    const auto recording = best_seconds(
        rounds, [&] { db = new_catalogue(base); },
        [&] { return zv::db::record_media_scan(*db, "p", inventory, std::nullopt).has_value(); });
    const Rates none = [](double) { return std::string(); };
    print_row("  of which one listing", kNameWidth, listing, none);
    print_row("  of which the inventory", kNameWidth, reading, rates);
    print_row("  of which the recording", kNameWidth, recording, none);
}

void bench_scan(const fs::path& base, int rounds) {
    const std::uint64_t count = env_number("ZV_BENCH_SCAN_FILES", 20000);
    const fs::path root = base / "projet";
    const std::uint64_t bytes = make_project_folder(root, count);
    if (bytes == 0) {
        std::printf("media scan: could not write the project folder\n");
        return;
    }
    const std::vector<std::string> peer = {"sh", "-c", "find \"$0\" -type f -print0 | xargs -0 sha256sum > /dev/null",
                                           root.string()};
    zv::db::Connection db;
    const auto best = alternated_best_seconds(
        rounds,
        {{"first scan", [&] { return scan_into(db, root); }}, {"find + sha256sum", [&] { return run_program(peer); }}},
        [&] { db = new_catalogue(base); });
    std::optional<double> again = best_seconds(
        rounds, [] {}, [&] { return scan_into(db, root); });

    std::printf("media scan: %llu files, %.1f MiB (%llu of 20 MiB), folders of %llu\n",
                static_cast<unsigned long long>(count), static_cast<double>(bytes) / (1024.0 * 1024.0),
                static_cast<unsigned long long>(kLargeFiles), static_cast<unsigned long long>(kFilesPerFolder));
    const Rates rates = mib_per_second(bytes);
    print_row("first scan (inventory + catalogue)", kNameWidth, best[0], rates);
    print_row("find -type f | xargs sha256sum", kNameWidth, best[1], rates);
    print_scan_split(base, root, rounds, rates);
    print_row("scan again, unchanged", kNameWidth, again, rates);
    print_command(peer);
    print_ratio("find + sha256sum", best[1], "first scan", best[0],
                "  (aim: the first scan within 1.2× of the peer, that is a ratio of at least 0.83)");
    fs::remove_all(root);
}

// The record of a file as the catalogue's reading and the capture dates read it: the safe open,
// the file's first bytes, the block parsed.
bool read_exif_of(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        auto opened = zv::core::open_regular_file(file, zv::platform::OpenMode::read_existing_file);
        if (!opened) return false;
        auto start = zv::imaging::read_file_start(opened->file(), 262'144);
        if (!start) return false;
        if (!zv::imaging::parse_media_exif(*start).camera_model) return false;
    }
    return true;
}

void bench_exif(const fs::path& base, int rounds) {
    const std::uint64_t count = env_number("ZV_BENCH_EXIF_FILES", 1000);
    const fs::path folder = base / "exif";
    fs::create_directories(folder);
    const fs::path first = folder / "IMG_0.jpg";
    const bool made = run_program({"convert", "-size", "1200x800", "plasma:tomato-steelblue", "-quality", "85", "-set",
                                   "exif:Model", "X-T5", first.string()}) &&
                      run_program({"exiftool", "-q", "-overwrite_original", "-Make=Fujifilm", "-Model=X-T5",
                                   "-LensModel=XF33mm", "-DateTimeOriginal=2025:06:14 15:42:07", "-ISO=400",
                                   "-ExposureTime=1/250", "-FNumber=2.8", "-FocalLength=33", first.string()});
    if (!made) {
        std::printf("exif: convert and exiftool are needed to make the pictures\n");
        return;
    }
    for (std::uint64_t i = 1; i < count; ++i) fs::copy_file(first, folder / ("IMG_" + std::to_string(i) + ".jpg"));
    const std::vector<std::string> files = files_under(folder);
    const std::vector<std::string> peer = {"exiftool",
                                           "-q",
                                           "-fast",
                                           "-Make",
                                           "-Model",
                                           "-LensModel",
                                           "-DateTimeOriginal",
                                           "-ExifImageWidth",
                                           "-ExifImageHeight",
                                           "-ISO",
                                           "-ExposureTime",
                                           "-FNumber",
                                           "-FocalLength",
                                           folder.string()};
    const auto best = alternated_best_seconds(
        rounds,
        {{"parse_media_exif", [&] { return read_exif_of(files); }}, {"exiftool", [&] { return run_program(peer); }}},
        [] {});
    std::printf("exif: %llu JPEG pictures\n", static_cast<unsigned long long>(files.size()));
    const Rates per_file = [&](double seconds) {
        return formatted("  %.1f files/s", static_cast<double>(files.size()) / seconds);
    };
    print_row("safe open + first 256 KiB + record", kNameWidth, best[0], per_file);
    print_row("exiftool (one process)", kNameWidth, best[1], per_file);
    print_command(peer);
    print_ratio("exiftool", best[1], "EXIF record", best[0],
                "  (exiv2 is not installed here; exiftool prints the same tags)");
    fs::remove_all(folder);
}

}  // namespace

int main() {
    const int rounds = env_rounds(3);
    const fs::path base = bench_folder() / "zv-media-scan-bench";
    fs::remove_all(base);
    fs::create_directories(base);
    bench_scan(base, rounds);
    bench_exif(base, rounds);
    fs::remove_all(base);
    return 0;
}
