// One verified copy of a large file against what a user would run by hand: cp, then sha256sum of
// both files; in the same run, into the same folder. The verified copy also flushes the copy to the
// disk and reads it back from the device, which cp + sha256sum does not, so a third line shows
// cp + sync + sha256sum for the same durability. Prints figures; never fails.
//
//   ZV_BENCH_COPY_BYTES  size of the file (default 1 GiB)
//   ZV_BENCH_DIR         folder of the files (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each, the best is kept (default 3)

#include "core/safe_copy.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

using Clock = std::chrono::steady_clock;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::filesystem::path bench_folder() {
    const char* text = std::getenv("ZV_BENCH_DIR");
    return text != nullptr && *text != '\0' ? std::filesystem::path(text) : std::filesystem::temp_directory_path();
}

bool write_random_file(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t left = size;
    while (left > 0 && out) {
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

struct Phases {
    double stream = 0;   // the source read once, hashed and written
    double flush = 0;    // checks, modification time and flush of the copy
    double verify = 0;   // read-back from the device, publication, reopening
};

std::optional<double> best_seconds(int rounds, const std::function<void()>& cleanup, const std::function<bool()>& run) {
    std::optional<double> best;
    for (int round = 0; round < rounds; ++round) {
        cleanup();
        (void)run_program({"sync"});  // earlier dirty pages must not be flushed inside the next timing
        const auto start = Clock::now();
        const bool ok = run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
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
        std::printf("  %-34s failed\n", name);
        return;
    }
    std::printf("  %-34s %8.3f s  %8.1f MiB/s\n", name, *seconds,
                static_cast<double>(bytes) / (1024.0 * 1024.0) / *seconds);
}

}  // namespace

int main() {
    const std::uint64_t size = env_number("ZV_BENCH_COPY_BYTES", 1ULL << 30);
    const int rounds = static_cast<int>(std::max<std::uint64_t>(1, env_number("ZV_BENCH_ROUNDS", 3)));
    const auto folder = bench_folder() / ("zv-bench-copy-" + std::to_string(getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto source = folder / "source.bin";
    const auto ours = folder / "verified.bin";
    const auto theirs = folder / "cp.bin";
    std::printf("Copy of one file of %llu bytes in %s, best of %d\n", static_cast<unsigned long long>(size),
                folder.c_str(), rounds);
    if (!write_random_file(source, size)) {
        std::printf("cannot write the test file; nothing measured\n");
        std::filesystem::remove_all(folder, ignored);
        return 0;
    }

    Phases phases;
    std::optional<double> best_total;
    const auto zorvell = best_seconds(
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
            const double total = std::chrono::duration<double>(end - start).count();
            if (copy && (!best_total || total < *best_total)) {
                best_total = total;
                phases = {std::chrono::duration<double>(streamed - start).count(),
                          std::chrono::duration<double>(flushed - streamed).count(),
                          std::chrono::duration<double>(end - flushed).count()};
            }
            return copy.has_value();
        });
    const auto peer = best_seconds(
        rounds, [&] { std::filesystem::remove(theirs, ignored); },
        [&] { return run_program({"cp", source.string(), theirs.string()}) && run_program({"sha256sum", source.string(), theirs.string()}); });
    const auto durable_peer = best_seconds(
        rounds, [&] { std::filesystem::remove(theirs, ignored); },
        [&] {
            return run_program({"cp", source.string(), theirs.string()}) && run_program({"sync", "-f", theirs.string()}) &&
                   run_program({"sha256sum", source.string(), theirs.string()});
        });

    print_row("copy_file_verified", zorvell, size);
    print_row("cp + sha256sum (both files)", peer, size);
    print_row("cp + sync + sha256sum (both files)", durable_peer, size);
    if (zorvell) {
        std::printf("  phases of the verified copy: read+hash+write %.3f s, flush %.3f s, read-back %.3f s\n",
                    phases.stream, phases.flush, phases.verify);
    }
    if (zorvell && peer) {
        std::printf("  ratio (cp + sha256sum) / copy_file_verified: %.2f×\n", *peer / *zorvell);
    }
    if (zorvell && durable_peer) {
        std::printf("  ratio (cp + sync + sha256sum) / copy_file_verified: %.2f×\n", *durable_peer / *zorvell);
    }
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
