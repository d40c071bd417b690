// Hashing a large file: sha256_file against sha256sum on the same file, in the same run, with the
// file's pages in memory (warm) and evicted before each run (cold). Prints figures; never fails.
//
//   ZV_BENCH_HASH_BYTES  size of the file (default 2 GiB)
//   ZV_BENCH_DIR         folder of the file (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each tool, the best is kept (default 3)

#include "core/checksum.hpp"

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

// Random bytes, so that no file system can store the file sparsely or compress it.
bool write_random_file(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(42);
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

void evict(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fdatasync(fd);
        (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

// Runs a program with its output into a file; gives whether it exited with 0.
bool run_program(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

// The best of the rounds, in seconds; nothing when a run failed.
std::optional<double> best_seconds(int rounds, const std::function<void()>& prepare, const std::function<bool()>& run) {
    std::optional<double> best;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        const auto start = Clock::now();
        if (!run()) {
            return std::nullopt;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = best ? std::min(*best, seconds) : seconds;
    }
    return best;
}

void print_row(const char* name, std::optional<double> seconds, std::uint64_t bytes) {
    if (!seconds) {
        std::printf("  %-22s failed\n", name);
        return;
    }
    std::printf("  %-22s %8.3f s  %8.1f MiB/s\n", name, *seconds,
                static_cast<double>(bytes) / (1024.0 * 1024.0) / *seconds);
}

void compare(const char* label, const std::filesystem::path& file, std::uint64_t size, int rounds, bool cold) {
    const auto listing = file.string() + ".sha256sum";
    std::string ours;
    const auto prepare = [&] {
        if (cold) {
            evict(file);
        }
    };
    const auto zorvell = best_seconds(rounds, prepare, [&] {
        const auto checksum = zv::core::sha256_file(file);
        ours = checksum ? *checksum : "";
        return checksum.has_value();
    });
    const auto peer = best_seconds(rounds, prepare, [&] { return run_program({"sha256sum", file.string()}, listing); });
    std::ifstream in(listing);
    std::string theirs;
    in >> theirs;
    std::filesystem::remove(listing);

    std::printf("%s\n", label);
    print_row("sha256_file", zorvell, size);
    print_row("sha256sum", peer, size);
    if (zorvell && peer) {
        std::printf("  ratio sha256sum / sha256_file: %.2f×  (digests %s)\n", *peer / *zorvell,
                    ours == theirs ? "equal" : "DIFFER");
    }
}

}  // namespace

int main() {
    const std::uint64_t size = env_number("ZV_BENCH_HASH_BYTES", 2ULL << 30);
    const int rounds = static_cast<int>(std::max<std::uint64_t>(1, env_number("ZV_BENCH_ROUNDS", 3)));
    const auto file = bench_folder() / ("zv-bench-hash-" + std::to_string(getpid()) + ".bin");
    std::printf("SHA-256 of one file of %llu bytes in %s, best of %d\n", static_cast<unsigned long long>(size),
                file.parent_path().c_str(), rounds);
    if (!write_random_file(file, size)) {
        std::printf("cannot write the test file; nothing measured\n");
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return 0;
    }
    compare("pages in memory (warm):", file, size, rounds, false);
    compare("pages evicted before each run (cold):", file, size, rounds, true);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
