// Hashing a large file: sha256_file against sha256sum on the same file, in the same run, with the
// file's pages in memory (warm) and evicted before each run (cold). Prints figures; never fails.
//
//   ZV_BENCH_HASH_BYTES  size of the file (default 2 GiB)
//   ZV_BENCH_DIR         folder of the file (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each tool, the best is kept (default 3)

#include "core/checksum.hpp"
#include "platform/fd.hpp"
#include "support/bench_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace zv::bench;

constexpr int kNameWidth = 22;

void evict(const std::filesystem::path& path) {
    const zv::platform::Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.valid()) {
        (void)fdatasync(file.get());
        (void)posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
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
    const auto peer = best_seconds(rounds, prepare, [&] {
        return run_program({"sha256sum", file.string()}, {.standard_output = listing});
    });
    std::ifstream in(listing);
    std::string theirs;
    in >> theirs;
    std::filesystem::remove(listing);

    std::printf("%s\n", label);
    print_row("sha256_file", kNameWidth, zorvell, mib_per_second(size));
    print_row("sha256sum", kNameWidth, peer, mib_per_second(size));
    print_ratio("sha256sum", peer, "sha256_file", zorvell,
                std::string("(digests ") + (ours == theirs ? "equal" : "DIFFER") + ")");
}

}  // namespace

int main() {
    const std::uint64_t size = env_number("ZV_BENCH_HASH_BYTES", 2ULL << 30);
    const int rounds = env_rounds(3);
    const auto file = bench_folder() / ("zv-bench-hash-" + std::to_string(getpid()) + ".bin");
    std::printf("SHA-256 of one file of %llu bytes in %s, best of %d\n", static_cast<unsigned long long>(size),
                file.parent_path().c_str(), rounds);
    std::mt19937_64 random(42);
    if (!write_random_file(file, size, random)) {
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
