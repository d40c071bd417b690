#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// A minimal perfect hash over a fixed set of texts ("hash and displace"): the keys are spread
// over buckets, and each bucket gets a displacement pair that sends its keys to free slots. A
// lookup hashes the key once, reads its bucket's pair and lands on the one slot to compare.
// The layout is computed when the program is built (tools/embed_assets) and only looked up at
// run time.
namespace zv::host {

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

struct KeyHashes {
    std::uint64_t bucket;
    std::uint64_t f1;
    std::uint64_t f2;
};

KeyHashes hash_key(std::string_view key, std::uint64_t seed) noexcept;

// The slot of `key` among `slot_count` slots. Only meaningful for keys of the built set: any
// other key lands on some slot whose stored key then differs.
std::size_t perfect_hash_slot(std::string_view key, std::uint64_t seed, std::span<const Displacement> displacements,
                              std::size_t slot_count) noexcept;

struct PerfectHashLayout {
    std::uint64_t seed = 0;
    std::vector<Displacement> displacements;
    // slot_keys[slot] = index of the key (in the input order) stored in that slot.
    std::vector<std::size_t> slot_keys;
};

// Fails only for an empty or duplicated key set.
std::optional<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace zv::host
