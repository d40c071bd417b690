// One verified copy of a large file against what a user would run by hand, in the same run, into
// the same folder, the source's pages evicted before every run (a file on a card just inserted):
// - plain: cp, then the digest of both files (coreutils' sha256sum, and OpenSSL's accelerated
//   `openssl dgst -sha256`), the copy hashed from memory, never checked on the device;
// - durable: cp, sync, the copy's pages evicted, then the accelerated digest of both files, so that
//   the copy is read back from the device as the verified copy reads it. This is the fair peer.
// The order is reversed every other round. Prints figures; never fails.
//
//   ZV_BENCH_COPY_BYTES  size of the file (default 1 GiB)
//   ZV_BENCH_DIR         folder of the files (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each, the best is kept (default 3)

#include "core/safe_copy.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zv::bench;

constexpr int kNameWidth = 44;

struct Phases {
    double stream = 0;  // the source read once, hashed and written
    double flush = 0;   // checks, modification time and flush of the copy
    double verify = 0;  // read-back from the device, publication, reopening
};

}  // namespace

int main() {
    const std::uint64_t size = env_number("ZV_BENCH_COPY_BYTES", 1ULL << 30);
    const int rounds = env_rounds(3);
    const auto folder = bench_folder() / ("zv-bench-copy-" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto source = folder / "source.bin";
    const auto ours = folder / "verified.bin";
    const auto root = zv::core::OutputRoot::pin(folder, true);
    if (!root) {
        std::fprintf(stderr, "%s\n", zv::platform::error_text(root.error()).c_str());
        return 1;
    }
    const auto theirs = folder / "cp.bin";
    std::printf("Copy of one file of %llu bytes in %s, best of %d, order alternated, source evicted before each run\n",
                static_cast<unsigned long long>(size), folder.c_str(), rounds);
    std::mt19937_64 random(7);
    if (!write_random_file(source, size, random)) {
        std::printf("cannot write the test file; nothing measured\n");
        std::filesystem::remove_all(folder, ignored);
        return 0;
    }

    const std::vector<std::string> copy{"cp", source.string(), theirs.string()};
    const std::vector<std::string> sha256sum{"sha256sum", source.string(), theirs.string()};
    const std::vector<std::string> openssl{"openssl", "dgst", "-sha256", "-r", source.string(), theirs.string()};
    const std::vector<std::string> sync{"sync", "-f", theirs.string()};

    Phases phases;
    std::optional<double> best_total;
    const auto verified_copy = [&] {
        const auto start = Clock::now();
        Clock::time_point streamed;
        Clock::time_point flushed;
        zv::core::CopyHooks hooks;
        hooks.after_source_read = [&] { streamed = Clock::now(); };
        hooks.before_copy_read_back = [&](const zv::platform::Handle&) { flushed = Clock::now(); };
        const auto copied = zv::core::copy_file_verified(source, *root, ours, hooks);
        const auto end = Clock::now();
        const double total = seconds_between(start, end);
        if (copied && (!best_total || total < *best_total)) {
            best_total = total;
            phases = {seconds_between(start, streamed), seconds_between(streamed, flushed),
                      seconds_between(flushed, end)};
        }
        return copied.has_value();
    };
    const auto best =
        alternated_best_seconds(rounds,
                                {{"copy_file_verified", verified_copy},
                                 {"cp + sha256sum", [&] { return run_program(copy) && run_program(sha256sum); }},
                                 {"cp + openssl", [&] { return run_program(copy) && run_program(openssl); }},
                                 {"cp + sync + evict + openssl",
                                  [&] {
                                      if (!run_program(copy) || !run_program(sync)) {
                                          return false;
                                      }
                                      evict_file(theirs);
                                      return run_program(openssl);
                                  }}},
                                [&] {
                                    std::filesystem::remove(ours, ignored);
                                    std::filesystem::remove(theirs, ignored);
                                    flush_dirty_pages();
                                    evict_file(source);
                                });

    print_row("copy_file_verified", kNameWidth, best[0], mib_per_second(size));
    print_row("plain: cp + sha256sum (both files)", kNameWidth, best[1], mib_per_second(size));
    print_row("plain: cp + openssl dgst (both files)", kNameWidth, best[2], mib_per_second(size));
    print_row("durable: cp + sync + evict + openssl dgst", kNameWidth, best[3], mib_per_second(size));
    if (best[0]) {
        std::printf("  phases of the verified copy: read+hash+write %.3f s, flush %.3f s, read-back %.3f s\n",
                    phases.stream, phases.flush, phases.verify);
    }
    for (const auto& command : {copy, sync, sha256sum, openssl}) {
        print_command(command);
    }
    print_ratio("(plain, sha256sum)", best[1], "copy_file_verified", best[0]);
    print_ratio("(plain, openssl)", best[2], "copy_file_verified", best[0]);
    print_ratio("(durable, openssl)", best[3], "copy_file_verified", best[0],
                "the fair one: both copies on the device and read back from it");
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
