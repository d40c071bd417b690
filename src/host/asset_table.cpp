/*
 * Finds embedded assets by path through the build's perfect-hash table, finds a page's inline hash
 * sources, and decompresses an asset's brotli stream into its served bytes.
 */
#include "host/asset_table.hpp"
#include "text/fill.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace zv::host {

using text::fill;

const EmbeddedAsset* find_asset(const EmbeddedAssetTable& table, std::string_view path) noexcept {
    if (table.slots.empty()) {
        return nullptr;
    }
    // Every path, known or not, lands on some slot, so the path comparison below is what tells a
    // hit from a miss.
    const std::size_t slot = perfect_hash_slot(path, table.seed, table.displacements, table.slots.size());
    const EmbeddedAsset& candidate = table.slots[slot];
    return candidate.path == path ? &candidate : nullptr;
}

std::span<const std::string_view> page_hash_sources(const EmbeddedAssetTable& table, std::string_view page) noexcept {
    const auto found = std::ranges::find(table.pages, page, &PageHashes::page);
    return found == table.pages.end() ? std::span<const std::string_view>{} : found->sources;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
    // The buffer has the recorded size: a stream that decodes to more cannot succeed within it,
    // and one that decodes to less fails the size check.
    std::string served(asset.served_size, '\0');
    std::size_t decoded_size = served.size();
    const auto result =
        BrotliDecoderDecompress(asset.stored.size(), reinterpret_cast<const std::uint8_t*>(asset.stored.data()),
                                &decoded_size, reinterpret_cast<std::uint8_t*>(served.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.served_size) {
        return std::unexpected(fill("Fichier intégré endommagé : {}", {asset.path}));
    }
    return served;
}

}  // namespace zv::host
