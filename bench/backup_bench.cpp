// The card backup against what a user would otherwise run by hand: cp -r of the card to each of
// two destinations, then sha256sum of the card and of both copies; in the same run, on the same
// file system. The backup also flushes every copy to the disk and reads it back from the device,
// which cp + sha256sum does not, so a third line adds sync for the same durability. Prints figures;
// never fails.
//
//   ZV_BENCH_BACKUP_MIB          bytes of the card's large files, in MiB (default 1600: 80 clips of 20 MiB)
//   ZV_BENCH_BACKUP_SMALL_FILES  small files in nested folders (default 2000, 4 to 64 KiB each)
//   ZV_BENCH_DIR                 folder of the card and the copies (default the system's temporary folder)
//   ZV_BENCH_ROUNDS              runs of each, the best is kept (default 1)

#include "core/backup.hpp"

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
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kClipBytes = 20 * kMiB;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

fs::path bench_folder() {
    const char* text = std::getenv("ZV_BENCH_DIR");
    return text != nullptr && *text != '\0' ? fs::path(text) : fs::temp_directory_path();
}

double seconds_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

bool write_random_file(const fs::path& path, std::uint64_t size, std::mt19937_64& random) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t left = size; left > 0 && out;) {
        for (auto& word : block) {
            word = random();
        }
        const std::uint64_t bytes = std::min<std::uint64_t>(left, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
        left -= bytes;
    }
    out.close();
    return static_cast<bool>(out);
}

struct Card {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Clips in the camera's folders, and small files (thumbnails, sidecars) spread over nested folders.
std::optional<Card> make_card(const fs::path& card, std::uint64_t clip_bytes, std::uint64_t small_files) {
    std::mt19937_64 random(11);
    Card made;
    for (std::uint64_t i = 0; made.bytes < clip_bytes; ++i) {
        const std::uint64_t size = std::min(kClipBytes, clip_bytes - made.bytes);
        const auto clip = card / "DCIM" / (std::to_string(100 + i / 40) + "CANON") / ("MVI_" + std::to_string(1000 + i) + ".MP4");
        if (!write_random_file(clip, size, random)) {
            return std::nullopt;
        }
        made.bytes += size;
        ++made.files;
    }
    for (std::uint64_t i = 0; i < small_files; ++i) {
        const std::uint64_t size = 4096 + random() % (60 * 1024);
        const auto file = card / "PRIVATE" / "M4ROOT" / ("D" + std::to_string(i % 7)) / ("S" + std::to_string(i % 23)) /
                          ("IMG_" + std::to_string(10000 + i) + ".JPG");
        if (!write_random_file(file, size, random)) {
            return std::nullopt;
        }
        made.bytes += size;
        ++made.files;
    }
    return made;
}

std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

bool run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// sha256sum of every file of the three trees, in one run of the program.
bool hash_trees(const std::vector<fs::path>& trees) {
    std::vector<std::string> arguments{"sha256sum"};
    for (const auto& tree : trees) {
        const auto files = files_under(tree);
        arguments.insert(arguments.end(), files.begin(), files.end());
    }
    return run_program(arguments);
}

std::optional<double> best_seconds(int rounds, const std::function<void()>& cleanup, const std::function<bool()>& run) {
    std::optional<double> best;
    for (int round = 0; round < rounds; ++round) {
        cleanup();
        (void)run_program({"sync"});  // earlier dirty pages must not be flushed inside the next timing
        const auto start = Clock::now();
        const bool ok = run();
        const double seconds = seconds_between(start, Clock::now());
        if (!ok) {
            return std::nullopt;
        }
        best = best ? std::min(*best, seconds) : seconds;
    }
    cleanup();
    return best;
}

void print_row(const char* name, std::optional<double> seconds, std::uint64_t bytes) {
    if (!seconds) {
        std::printf("  %-40s failed\n", name);
        return;
    }
    std::printf("  %-40s %8.2f s  %8.1f MiB/s of card\n", name, *seconds,
                static_cast<double>(bytes) / static_cast<double>(kMiB) / *seconds);
}

// Where the backup's time goes: before the first file (inventory, pre-check of every file,
// storage checks), the files themselves, and what follows the last one.
struct BackupPhases {
    double before_first_file = 0;
    double files = 0;
    double after_last_file = 0;
    std::uint64_t safe = 0;
    std::uint64_t failed = 0;
};

}  // namespace

int main() {
    const std::uint64_t clip_bytes = env_number("ZV_BENCH_BACKUP_MIB", 1600) * kMiB;
    const std::uint64_t small_files = env_number("ZV_BENCH_BACKUP_SMALL_FILES", 2000);
    const int rounds = static_cast<int>(std::max<std::uint64_t>(1, env_number("ZV_BENCH_ROUNDS", 1)));
    const auto folder = bench_folder() / ("zv-bench-backup-" + std::to_string(getpid()));
    const auto card_folder = folder / "carte";
    const std::vector<fs::path> destinations = {folder / "disque-a", folder / "disque-b"};
    std::error_code ignored;
    const auto remove_copies = [&] {
        for (const auto& destination : destinations) {
            fs::remove_all(destination, ignored);
        }
    };

    const auto card = make_card(card_folder, clip_bytes, small_files);
    if (!card) {
        std::printf("cannot write the card in %s; nothing measured\n", folder.c_str());
        fs::remove_all(folder, ignored);
        return 0;
    }
    std::printf("Backup of a card of %llu files, %.0f MiB, to two destinations in %s, best of %d\n",
                static_cast<unsigned long long>(card->files), static_cast<double>(card->bytes) / static_cast<double>(kMiB),
                folder.c_str(), rounds);

    BackupPhases phases;
    std::optional<double> best_total;
    const auto zorvell = best_seconds(rounds, remove_copies, [&] {
        const auto start = Clock::now();
        std::optional<Clock::time_point> first_file;
        Clock::time_point last_file = start;
        const auto summary = zv::core::run_backup_copy(card_folder, destinations, [&](const zv::records::ProgressPayload& p) {
            if (!first_file) {
                first_file = Clock::now();
            }
            if (p.done == p.total) {
                last_file = Clock::now();
            }
        });
        const auto end = Clock::now();
        if (!summary) {
            std::printf("  backup refused: %s\n", summary.error().c_str());
            return false;
        }
        const double total = seconds_between(start, end);
        if (!best_total || total < *best_total) {
            best_total = total;
            const auto first = first_file.value_or(start);
            phases = {seconds_between(start, first), seconds_between(first, last_file), seconds_between(last_file, end),
                      summary->safe, summary->failed};
        }
        return true;
    });
    const auto copy_twice = [&] {
        return run_program({"cp", "-r", card_folder.string(), destinations[0].string()}) &&
               run_program({"cp", "-r", card_folder.string(), destinations[1].string()});
    };
    const auto peer = best_seconds(rounds, remove_copies, [&] {
        return copy_twice() && hash_trees({card_folder, destinations[0], destinations[1]});
    });
    const auto durable_peer = best_seconds(rounds, remove_copies, [&] {
        return copy_twice() && run_program({"sync"}) && hash_trees({card_folder, destinations[0], destinations[1]});
    });

    print_row("run_backup_copy (2 destinations)", zorvell, card->bytes);
    print_row("cp -r ×2 + sha256sum ×3", peer, card->bytes);
    print_row("cp -r ×2 + sync + sha256sum ×3", durable_peer, card->bytes);
    if (zorvell) {
        std::printf("  backup: %llu safe, %llu failed; before the first file %.2f s, files %.2f s, after %.2f s\n",
                    static_cast<unsigned long long>(phases.safe), static_cast<unsigned long long>(phases.failed),
                    phases.before_first_file, phases.files, phases.after_last_file);
    }
    if (zorvell && peer) {
        std::printf("  ratio (cp + sha256sum) / backup: %.2f×\n", *peer / *zorvell);
    }
    if (zorvell && durable_peer) {
        std::printf("  ratio (cp + sync + sha256sum) / backup: %.2f×\n", *durable_peer / *zorvell);
    }
    fs::remove_all(folder, ignored);
    return 0;
}
