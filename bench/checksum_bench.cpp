// Hashing a large file: sha256_file against the two ways a user hashes by hand, coreutils'
// sha256sum (portable C, no SHA extensions) and OpenSSL's `openssl dgst -sha256` (the accelerated
// one, the real bar), on the same file in the same run, with the file's pages in memory (warm) and
// evicted before each run (cold). The order of the three is reversed every other round. Prints
// figures; never fails.
//
//   ZV_BENCH_HASH_BYTES  size of the file (default 2 GiB)
//   ZV_BENCH_DIR         folder of the file (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each tool, the best is kept (default 3)

#include "core/checksum.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zv::bench;

constexpr int kNameWidth = 22;

// The first word of a tool's output: the digest in hexadecimal, whatever follows it.
std::string first_word(const std::filesystem::path& listing) {
    std::ifstream in(listing);
    std::string word;
    in >> word;
    return word;
}

void compare(const char* label, const std::filesystem::path& file, std::uint64_t size, int rounds, bool cold) {
    const auto listing = file.string() + ".digest";
    const std::vector<std::string> sha256sum{"sha256sum", file.string()};
    // -r prints the digest first, as sha256sum does.
    const std::vector<std::string> openssl{"openssl", "dgst", "-sha256", "-r", file.string()};
    std::string ours;
    std::string coreutils;
    std::string accelerated;
    const auto peer = [&](const std::vector<std::string>& command, std::string& digest) {
        return [&command, &digest, &listing] {
            const bool ran = run_program(command, {.standard_output = listing});
            digest = first_word(listing);
            return ran;
        };
    };
    const auto best = alternated_best_seconds(rounds,
                                              {{"sha256_file",
                                                [&] {
                                                    const auto checksum = zv::core::sha256_file(file);
                                                    ours = checksum.value_or("");
                                                    return checksum.has_value();
                                                }},
                                               {"sha256sum", peer(sha256sum, coreutils)},
                                               {"openssl dgst -sha256", peer(openssl, accelerated)}},
                                              [&] {
                                                  if (cold) {
                                                      evict_file(file);
                                                  }
                                              });
    std::filesystem::remove(listing);

    std::printf("%s\n", label);
    print_row("sha256_file", kNameWidth, best[0], mib_per_second(size));
    print_row("sha256sum", kNameWidth, best[1], mib_per_second(size));
    print_row("openssl dgst -sha256", kNameWidth, best[2], mib_per_second(size));
    print_command(sha256sum);
    print_command(openssl);
    const auto digests = [&](const std::string& theirs) {
        return std::string("(digests ") + (ours == theirs ? "equal" : "DIFFER") + ")";
    };
    print_ratio("sha256sum", best[1], "sha256_file", best[0], digests(coreutils));
    print_ratio("openssl", best[2], "sha256_file", best[0], digests(accelerated));
}

}  // namespace

int main() {
    const std::uint64_t size = env_number("ZV_BENCH_HASH_BYTES", 2ULL << 30);
    const int rounds = env_rounds(3);
    const auto file = bench_folder() / ("zv-bench-hash-" + std::to_string(getpid()) + ".bin");
    std::printf("SHA-256 of one file of %llu bytes in %s, best of %d, order alternated\n",
                static_cast<unsigned long long>(size), file.parent_path().c_str(), rounds);
    std::mt19937_64 random(42);
    if (!write_random_file(file, size, random)) {
        std::printf("cannot write the test file; nothing measured\n");
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return 0;
    }
    compare("pages in memory (warm): bound by the hashing code", file, size, rounds, false);
    compare("pages evicted before each run (cold): bound by the device when it is slower than hashing", file, size,
            rounds, true);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
