// The card backup against what a user would otherwise run by hand, on the same card and file system,
// in the same run, the card's pages evicted before every run (a card just inserted) and the order
// reversed every other round:
// - the backup as the user starts it: start_managed_operation of run_backup through the program's
//   command entry (what the page calls through either host), timed until "operation://finished";
// - the backup worker alone (run_backup_copy), to show what the command adds around it;
// - plain: cp -r to each destination, then the digests of the card and of both copies (coreutils'
//   sha256sum, and OpenSSL's accelerated `openssl dgst -sha256`), the copies hashed from memory;
// - durable: cp -r to each destination, sync, the copies' pages evicted, then the accelerated digests,
//   so that the copies are read back from the device as the backup reads them. This is the fair peer.
// Prints figures; never fails.
//
//   ZV_BENCH_BACKUP_MIB          bytes of the card's large files, in MiB (default 1600: 80 clips of 20 MiB)
//   ZV_BENCH_BACKUP_SMALL_FILES  small files in nested folders (default 2000, 4 to 64 KiB each)
//   ZV_BENCH_DIR                 folder of the card and the copies (default the system's temporary folder)
//   ZV_BENCH_ROUNDS              runs of each, the best is kept (default 3)
//
// The card of small files: ZV_BENCH_BACKUP_MIB=0 ZV_BENCH_BACKUP_SMALL_FILES=20000. There the backup
// is bound by the device's latency per file (the card's files of a group are asked for at once, and
// the copies read back on one thread per destination) and by the system calls of the safe opens;
// on the large card by the device's bandwidth: the card read once, both copies written and read back.

#include "app/program.hpp"
#include "core/backup.hpp"
#include "json/args.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kClipBytes = 20 * kMiB;
constexpr int kNameWidth = 44;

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
        const auto clip =
            card / "DCIM" / (std::to_string(100 + i / 40) + "CANON") / ("MVI_" + std::to_string(1000 + i) + ".MP4");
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

// One hashing program over every file of the trees, in one run.
std::vector<std::string> hash_command(std::vector<std::string> program, const std::vector<fs::path>& trees) {
    for (const auto& tree : trees) {
        const auto files = files_under(tree);
        program.insert(program.end(), files.begin(), files.end());
    }
    return program;
}

// The same digests, run as xargs would: a card of tens of thousands of files passes the system's
// limit on one command line, so the files go in batches of a few thousand.
bool run_hashes(const std::vector<std::string>& program, const std::vector<fs::path>& trees) {
    constexpr std::size_t files_per_batch = 2000;
    const auto all = hash_command(program, trees);
    for (std::size_t first = program.size(); first < all.size(); first += files_per_batch) {
        std::vector<std::string> batch = program;
        const std::size_t last = std::min(all.size(), first + files_per_batch);
        batch.insert(batch.end(), all.begin() + static_cast<std::ptrdiff_t>(first),
                     all.begin() + static_cast<std::ptrdiff_t>(last));
        if (!run_program(batch)) {
            return false;
        }
    }
    return true;
}

// The operations that the program reported finished, by id, with their status and error.
class FinishedOperations {
public:
    void record(std::string_view payload_json) {
        const auto record = zv::json::Value::parse(payload_json, nullptr, false);
        if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) {
            return;
        }
        const std::lock_guard lock(mutex_);
        finished_[record["id"].get<std::string>()] =
            record.value("status", std::string()) + " " +
            (record["errorMessage"].is_string() ? record["errorMessage"].get<std::string>() : "");
        changed_.notify_all();
    }

    // The status (and error) of the operation once finished; nothing after the time limit.
    std::optional<std::string> wait_for(const std::string& id, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return finished_.contains(id); })) {
            return std::nullopt;
        }
        return finished_[id];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> finished_;
};

FinishedOperations& finished_operations() {
    static FinishedOperations finished;
    return finished;
}

// The program started as a host starts it, its data folder (catalogue, lock) in `data_home`.
bool start_the_program(const fs::path& data_home) {
    std::error_code ignored;
    fs::create_directories(data_home, ignored);
    setenv("XDG_CONFIG_HOME", data_home.c_str(), 1);
    const auto started = zv::app::start_program([](std::string_view name, std::string_view payload) {
        if (name == "operation://finished") {
            finished_operations().record(payload);
        }
    });
    if (!started) {
        std::printf("  the program did not start: %s\n", started.error().c_str());
    }
    return started.has_value();
}

// One call through the command entry, waiting for its one answer.
zv::json::Reply call_command(const std::string& name, zv::json::Value arguments) {
    std::promise<zv::json::Reply> answer;
    auto answered = answer.get_future();
    zv::json::ReplyChannel channel(name, [&answer](zv::json::Reply reply) { answer.set_value(std::move(reply)); });
    const bool taken = zv::app::enter_command(
        zv::json::CommandCall{name, zv::json::Payload::json(std::move(arguments)), std::move(channel)});
    if (!taken) {
        return std::unexpected("not a command: " + name);
    }
    return answered.get();
}

// The backup as the page starts it, until the program reports it finished; false unless "done".
bool managed_backup(const fs::path& card, const std::vector<fs::path>& destinations, int run) {
    zv::json::Value arguments{{"source", card.string()}, {"destinations", zv::json::Value::array()}};
    for (const auto& destination : destinations) {
        arguments["destinations"].push_back(destination.string());
    }
    const auto started = call_command("start_managed_operation",
                                      {{"requestId", "bench-" + std::to_string(getpid()) + "-" + std::to_string(run)},
                                       {"command", "run_backup"},
                                       {"args", std::move(arguments)},
                                       {"projectId", nullptr}});
    if (!started) {
        std::printf("  start_managed_operation refused: %s\n", started.error().c_str());
        return false;
    }
    const auto operation = zv::json::Value::parse(*started, nullptr, false);
    if (!operation.is_object() || !operation.contains("id") || !operation["id"].is_string()) {
        std::printf("  start_managed_operation answered %s\n", started->c_str());
        return false;
    }
    const auto status = finished_operations().wait_for(operation["id"].get<std::string>(), 3600s);
    if (!status || status->rfind("done ", 0) != 0) {
        std::printf("  run_backup ended: %s\n", status ? status->c_str() : "no end within the hour");
        return false;
    }
    return true;
}

}  // namespace

int main() {
    const std::uint64_t clip_bytes = env_number("ZV_BENCH_BACKUP_MIB", 1600) * kMiB;
    const std::uint64_t small_files = env_number("ZV_BENCH_BACKUP_SMALL_FILES", 2000);
    const int rounds = env_rounds(3);
    const auto folder = bench_folder() / ("zv-bench-backup-" + std::to_string(getpid()));
    const auto card_folder = folder / "carte";
    const std::vector<fs::path> destinations = {folder / "disque-a", folder / "disque-b"};
    std::error_code ignored;

    const auto card = make_card(card_folder, clip_bytes, small_files);
    if (!card || !start_the_program(folder / "config")) {
        std::printf("cannot write the card in %s or start the program; nothing measured\n", folder.c_str());
        fs::remove_all(folder, ignored);
        return 0;
    }
    std::printf(
        "Backup of a card of %llu files, %.0f MiB, to two destinations in %s, best of %d, order alternated, "
        "card evicted before each run\n",
        static_cast<unsigned long long>(card->files), static_cast<double>(card->bytes) / static_cast<double>(kMiB),
        folder.c_str(), rounds);

    const std::vector<fs::path> all_trees{card_folder, destinations[0], destinations[1]};
    const auto copy_to = [&](const fs::path& destination) {
        return std::vector<std::string>{"cp", "-r", card_folder.string(), destination.string()};
    };
    const auto copy_twice = [&] {
        return run_program(copy_to(destinations[0])) && run_program(copy_to(destinations[1]));
    };
    const std::vector<std::string> sync{"sync"};
    int run = 0;
    const auto best = alternated_best_seconds(
        rounds,
        {{"managed run_backup", [&] { return managed_backup(card_folder, destinations, ++run); }},
         {"run_backup_copy",
          [&] {
              const auto summary = zv::core::run_backup_copy(card_folder, destinations, [](const auto&) {});
              if (!summary) {
                  std::printf("  backup refused: %s\n", summary.error().c_str());
              }
              return summary && summary->failed == 0;
          }},
         {"plain, sha256sum", [&] { return copy_twice() && run_hashes({"sha256sum"}, all_trees); }},
         {"plain, openssl",
          [&] {
              return copy_twice() && run_hashes({"openssl", "dgst", "-sha256", "-r"}, all_trees);
          }},
         {"durable, openssl",
          [&] {
              if (!copy_twice() || !run_program(sync)) {
                  return false;
              }
              evict_tree(destinations[0]);
              evict_tree(destinations[1]);
              return run_hashes({"openssl", "dgst", "-sha256", "-r"}, all_trees);
          }}},
        [&] {
            for (const auto& destination : destinations) {
                fs::remove_all(destination, ignored);
            }
            flush_dirty_pages();
            evict_tree(card_folder);
        });

    const auto rates = mib_per_second(card->bytes, "MiB/s of card");
    print_row("run_backup, managed (command entry)", kNameWidth, best[0], rates);
    print_row("run_backup_copy (the worker alone)", kNameWidth, best[1], rates);
    print_row("plain: cp -r ×2 + sha256sum ×3", kNameWidth, best[2], rates);
    print_row("plain: cp -r ×2 + openssl dgst ×3", kNameWidth, best[3], rates);
    print_row("durable: cp -r ×2 + sync + evict + openssl ×3", kNameWidth, best[4], rates);
    print_command(copy_to(destinations[0]));
    print_command(copy_to(destinations[1]));
    print_command(sync);
    print_command(hash_command({"sha256sum"}, {card_folder}));
    print_command(hash_command({"openssl", "dgst", "-sha256", "-r"}, {card_folder}));
    std::printf("  (each digest command also lists the files of both copies, in batches of 2000 as xargs would)\n");
    print_ratio("(plain, sha256sum)", best[2], "managed backup", best[0]);
    print_ratio("(plain, openssl)", best[3], "managed backup", best[0]);
    print_ratio("(durable, openssl)", best[4], "managed backup", best[0],
                "the fair one: both copies on the device and read back from it");
    print_ratio("worker", best[1], "managed backup", best[0], "what the command adds around the worker");
    for (const auto& destination : destinations) {
        fs::remove_all(destination, ignored);
    }
    fs::remove_all(folder, ignored);
    return 0;
}
