/*
 * Builds and looks up a minimal perfect hash. build_perfect_hash tries seeds 0 to 63 in turn,
 * hashing every key with hash_key and handing the hashes to place. place fills one slot per key
 * and returns one displacement pair per bucket, and the first seed for which every bucket fits
 * gives the layout. perfect_hash_slot repeats the same hash and slot formula on one key, so it
 * agrees with the build only when given the same seed and displacement table.
 */
#include "host/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace zv::host {
namespace {

constexpr std::size_t kKeysPerBucket = 4;
constexpr int kSeedsToTry = 64;

std::uint64_t mix(std::uint64_t value) noexcept {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27U)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31U);
}

// Rounds up: 10 keys give (10 + 3) / 4 = 3 buckets, and 1 key gives 1.
std::size_t bucket_count_for(std::size_t keys) noexcept { return (keys + kKeysPerBucket - 1) / kKeysPerBucket; }

std::optional<std::vector<Displacement>> place(std::span<const KeyHashes> hashes, std::size_t bucket_count,
                                               std::vector<std::size_t>& slot_keys) {
    const std::size_t slots = hashes.size();
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t key = 0; key < hashes.size(); ++key) {
        buckets[hashes[key].bucket % bucket_count].push_back(key);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Largest buckets go first, while most slots are still free; the stable sort keeps equal-sized
    // buckets in index order, so a given seed always yields the same layout.
    std::ranges::stable_sort(order, std::ranges::greater{}, [&](std::size_t b) { return buckets[b].size(); });

    constexpr std::size_t empty = static_cast<std::size_t>(-1);
    // There are exactly as many slots as keys, so a successful placement fills every slot once;
    // empty marks a slot still free.
    slot_keys.assign(slots, empty);
    std::vector<Displacement> displacements(bucket_count);
    std::vector<std::size_t> candidate;
    for (const std::size_t bucket : order) {
        const auto& members = buckets[bucket];
        if (members.empty()) {
            continue;
        }
        bool placed = false;
        // Tries pairs (0,0), (0,1), ... up to slots - 1 each, keeping the first under which every
        // member lands on a free slot distinct from the other members' slots.
        for (std::uint32_t d1 = 0; d1 < slots && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < slots && !placed; ++d2) {
                candidate.clear();
                for (const std::size_t key : members) {
                    // d1 widens to 64 bits and the sum wraps modulo 2^64 before the modulo;
                    // perfect_hash_slot computes the same expression, so build and lookup agree.
                    const std::uint64_t slot = (hashes[key].f2 + d1 * hashes[key].f1 + d2) % slots;
                    if (slot_keys[slot] != empty || std::ranges::find(candidate, slot) != candidate.end()) {
                        break;
                    }
                    candidate.push_back(static_cast<std::size_t>(slot));
                }
                // A short candidate list means a collision stopped the loop; nothing was written
                // to slot_keys yet, so the next pair starts clean.
                if (candidate.size() != members.size()) {
                    continue;
                }
                for (std::size_t i = 0; i < members.size(); ++i) {
                    slot_keys[candidate[i]] = members[i];
                }
                displacements[bucket] = Displacement{d1, d2};
                placed = true;
            }
        }
        if (!placed) {
            // One bucket that fits under no pair fails the whole seed, and the caller moves to the
            // next seed.
            return std::nullopt;
        }
    }
    return displacements;
}

}  // namespace

KeyHashes hash_key(std::string_view key, std::uint64_t seed) noexcept {
    // FNV-1a over the bytes, started from the seed, then three mixes for three independent values.
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ mix(seed);
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    const std::uint64_t bucket = mix(hash);
    const std::uint64_t f1 = mix(bucket);
    const std::uint64_t f2 = mix(f1);
    return KeyHashes{bucket, f1, f2};
}

std::size_t perfect_hash_slot(std::string_view key, std::uint64_t seed, std::span<const Displacement> displacements,
                              std::size_t slot_count) noexcept {
    // Guards both modulo divisions against zero: with no layout every key gets slot 0.
    if (slot_count == 0 || displacements.empty()) {
        return 0;
    }
    const KeyHashes hashes = hash_key(key, seed);
    // displacements holds one pair per bucket, so this modulo picks the same bucket that place
    // used.
    const Displacement& d = displacements[hashes.bucket % displacements.size()];
    return static_cast<std::size_t>((hashes.f2 + d.d1 * hashes.f1 + d.d2) % slot_count);
}

std::optional<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys) {
    // Duplicates hash alike and could never take two distinct slots, so they are refused up front.
    if (keys.empty() || std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
        return std::nullopt;
    }
    std::vector<KeyHashes> hashes(keys.size());
    for (int attempt = 0; attempt < kSeedsToTry; ++attempt) {
        const auto seed = static_cast<std::uint64_t>(attempt);
        std::ranges::transform(keys, hashes.begin(), [&](std::string_view key) { return hash_key(key, seed); });
        PerfectHashLayout layout;
        layout.seed = seed;
        auto displacements = place(hashes, bucket_count_for(keys.size()), layout.slot_keys);
        if (displacements) {
            layout.displacements = std::move(*displacements);
            return layout;
        }
    }
    return std::nullopt;
}

}  // namespace zv::host
