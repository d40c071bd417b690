#pragma once

#include "host/perfect_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

// The front end's files built into the program. Each is stored as a plain brotli stream and found
// by its path ("/index.html", "/assets/...", "/brand/...") through a perfect-hash table that the
// build computed: a lookup hashes the path once and compares one stored path. Everything here is
// constant data: nothing is allocated or built when the program starts.
namespace zv::host {

struct EmbeddedAsset {
    std::string_view path;
    std::string_view stored;  // brotli stream
    std::size_t served_size;  // size once decompressed
};

// Hash sources of the inline scripts and styles of one page, for its content-security policy.
struct PageHashes {
    std::string_view page;
    std::span<const std::string_view> sources;
};

struct EmbeddedAssetTable {
    std::span<const EmbeddedAsset> slots;  // in perfect-hash slot order
    std::span<const Displacement> displacements;
    std::uint64_t seed = 0;
    // "'sha256-" + base64 of the SHA-256 digest of the script bundle + "'".
    std::string_view script_hash_source;
    std::span<const PageHashes> pages;
};

// The table of this program (generated source).
const EmbeddedAssetTable& embedded_assets() noexcept;

const EmbeddedAsset* find_asset(const EmbeddedAssetTable& table, std::string_view path) noexcept;

// The page's own inline hash sources; none for a path that is not a page.
std::span<const std::string_view> page_hash_sources(const EmbeddedAssetTable& table, std::string_view page) noexcept;

// The served bytes of an asset; fails when the stored stream is damaged or of the wrong size.
std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace zv::host
