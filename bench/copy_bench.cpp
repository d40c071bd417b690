// One verified copy of a large file against what a user would run by hand: cp, then sha256sum of
// both files; in the same run, into the same folder. The verified copy also flushes the copy to the
// disk and reads it back from the device, which cp + sha256sum does not, so a third line shows
// cp + sync + sha256sum for the same durability. Prints figures; never fails.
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

namespace {

using namespace zv::bench;

constexpr int kNameWidth = 34;

struct Phases {
    double stream = 0;   // the source read once, hashed and written
    double flush = 0;    // checks, modification time and flush of the copy
    double verify = 0;   // read-back from the device, publication, reopening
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
    const auto theirs = folder / "cp.bin";
    std::printf("Copy of one file of %llu bytes in %s, best of %d\n", static_cast<unsigned long long>(size),
                folder.c_str(), rounds);
    std::mt19937_64 random(7);
    if (!write_random_file(source, size, random)) {
        std::printf("cannot write the test file; nothing measured\n");
        std::filesystem::remove_all(folder, ignored);
        return 0;
    }

    Phases phases;
    std::optional<double> best_total;
    const auto zorvell = best_seconds_writing(
        rounds, [&] { std::filesystem::remove(ours, ignored); },
        [&] {
            const auto start = Clock::now();
            Clock::time_point streamed;
            Clock::time_point flushed;
            zv::core::CopyHooks hooks;
            hooks.after_source_read = [&] { streamed = Clock::now(); };
            hooks.before_copy_read_back = [&](const zv::platform::Handle&) { flushed = Clock::now(); };
            const auto copy = zv::core::copy_file_verified(source, ours, hooks);
            const auto end = Clock::now();
            const double total = seconds_between(start, end);
            if (copy && (!best_total || total < *best_total)) {
                best_total = total;
                phases = {seconds_between(start, streamed), seconds_between(streamed, flushed),
                          seconds_between(flushed, end)};
            }
            return copy.has_value();
        });
    const auto peer = best_seconds_writing(
        rounds, [&] { std::filesystem::remove(theirs, ignored); },
        [&] { return run_program({"cp", source.string(), theirs.string()}) && run_program({"sha256sum", source.string(), theirs.string()}); });
    const auto durable_peer = best_seconds_writing(
        rounds, [&] { std::filesystem::remove(theirs, ignored); },
        [&] {
            return run_program({"cp", source.string(), theirs.string()}) && run_program({"sync", "-f", theirs.string()}) &&
                   run_program({"sha256sum", source.string(), theirs.string()});
        });

    print_row("copy_file_verified", kNameWidth, zorvell, mib_per_second(size));
    print_row("cp + sha256sum (both files)", kNameWidth, peer, mib_per_second(size));
    print_row("cp + sync + sha256sum (both files)", kNameWidth, durable_peer, mib_per_second(size));
    if (zorvell) {
        std::printf("  phases of the verified copy: read+hash+write %.3f s, flush %.3f s, read-back %.3f s\n",
                    phases.stream, phases.flush, phases.verify);
    }
    print_ratio("(cp + sha256sum)", peer, "copy_file_verified", zorvell);
    print_ratio("(cp + sync + sha256sum)", durable_peer, "copy_file_verified", zorvell);
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
