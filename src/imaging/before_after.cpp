/*
 * Pairs pictures of two folders by lower-cased stem and builds one composite JPEG from a pair.
 * `index_folder_by_stem` keys each folder's pictures and refuses duplicate keys.
 * `match_before_after_files` merges both key sets into sorted, unique stems and labels each one
 * matched or missing a side. `compose_before_after` fills a canvas sized by the layout table. It
 * places the before side and then the after side through `place_side`, which decodes, fills, crops
 * and pastes, draws the seam and encodes.
 */
#include "imaging/before_after.hpp"

#include "imaging/decode.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/jpeg_encode.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

// Every canvas starts as this grey before the halves are pasted over it.
constexpr std::uint8_t kBackground = 250;
constexpr std::uint8_t kSeam = 255;

struct NamedLayout {
    std::string_view name;
    CompositeLayout layout;
    ImageSize canvas;
};

constexpr std::array<NamedLayout, 4> kLayouts{{
    {"square", CompositeLayout::square, {1600, 1600}},
    {"portrait", CompositeLayout::portrait, {1600, 2000}},
    {"story", CompositeLayout::story, {1080, 1920}},
    {"landscape", CompositeLayout::landscape, {1920, 1080}},
}};

// Only ASCII letters are folded; the bytes of a UTF-8 "É" are left as they are, so "É" and "é"
// stay distinct keys.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The file name without its last extension, or nothing when the name is not valid UTF-8. The
// picture listing keeps only names with an extension, so there is always a dot to cut at.
std::optional<std::string> stem_of(const fs::path& picture) {
    const std::string name = picture.filename().native();
    if (!text::is_valid_utf8(name)) {
        return std::nullopt;
    }
    // Cut at the last dot: "IMG.final.jpg" gives "IMG.final".
    return name.substr(0, name.rfind('.'));
}

std::optional<std::string> shown_side(const StemIndex& index, const std::string& stem) {
    const auto found = index.find(stem);
    if (found == index.end()) {
        return std::nullopt;
    }
    return platform::display_path(found->second);
}

// One coordinate of fill_region along one axis: where the kept part starts and how long it is, in
// source pixels. `scaled` is the side after scaling, at least the target.
struct AxisCut {
    double begin = 0.0;
    double length = 0.0;
};

// Clamping `scaled` to at least `target` keeps the start of the overflow non-negative. Example:
// source 4000, target 800, scale 0.5333 gives product 2133.3 and `scaled` 2134. The overflow
// starts at floor(1334 / 2) = 667, so `begin` is 667 × 4000 / 2134 ≈ 1250.2 and `length` is 800 ×
// 4000 / 2134 ≈ 1499.5 source pixels.
AxisCut cut_axis(std::uint32_t source, std::uint32_t target, float scale) {
    const float product = static_cast<float>(source) * scale;
    const double scaled = std::max(static_cast<double>(std::ceil(product)), static_cast<double>(target));
    const double overflow_start = std::floor((scaled - target) / 2.0);
    return AxisCut{overflow_start * source / scaled, static_cast<double>(target) * source / scaled};
}

// Copies whole RGB rows, 3 bytes per pixel; the part must fit inside the canvas at (`left`,
// `top`).
void paste(RgbImage& canvas, const RgbImage& part, std::uint32_t left, std::uint32_t top) {
    const std::size_t row_bytes = std::size_t{part.width} * 3;
    for (std::uint32_t y = 0; y < part.height; ++y) {
        std::copy_n(part.rgb.data() + part.offset(0, y), row_bytes, canvas.rgb.data() + canvas.offset(left, top + y));
    }
}

// Stacked halves get three full rows around the middle: rows 959 to 961 for a height of 1920.
// Side-by-side halves get three pixels (9 bytes) per row, starting at the column before the
// middle.
void draw_seam(RgbImage& canvas, bool vertical) {
    if (vertical) {
        const std::uint32_t middle = canvas.height / 2;
        for (std::uint32_t y = middle - 1; y <= middle + 1; ++y) {
            std::fill_n(canvas.rgb.data() + canvas.offset(0, y), std::size_t{canvas.width} * 3, kSeam);
        }
        return;
    }
    const std::uint32_t middle = canvas.width / 2;
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
        std::fill_n(canvas.rgb.data() + canvas.offset(middle - 1, y), 9, kSeam);
    }
}

// Decodes one side and places its filled half on the canvas; the decoded picture is gone when
// this returns, so the other side's decode never meets it.
std::expected<void, std::string> place_side(RgbImage& canvas, const fs::path& picture, std::string_view failure_prefix,
                                            ImageSize half, std::uint32_t left, std::uint32_t top) {
    const auto fail = [failure_prefix](const std::string& reason) {
        return std::unexpected(std::string(failure_prefix) + reason);
    };
    auto bytes = read_media_bytes(picture);
    if (!bytes) {
        return fail(bytes.error());
    }
    auto decoded = decode_qualified_image(*bytes);
    // The file's bytes are dropped before the fill, so the encoded file and the resampled half are
    // never held together.
    bytes = MediaBytes{};
    if (!decoded) {
        return fail(decoded.error());
    }
    paste(canvas, fill_and_crop(*decoded, half), left, top);
    return {};
}

}  // namespace

std::optional<CompositeLayout> layout_named(std::string_view name) {
    // Exact byte comparison on the name, projected through `NamedLayout::name`.
    const auto found = std::ranges::find(kLayouts, name, &NamedLayout::name);
    if (found == kLayouts.end()) {
        return std::nullopt;
    }
    return found->layout;
}

ImageSize canvas_of(CompositeLayout layout) {
    // No end check: all four enumerators have an entry in `kLayouts`, so the search always finds
    // one.
    return std::ranges::find(kLayouts, layout, &NamedLayout::layout)->canvas;
}

std::expected<StemIndex, std::string> index_folder_by_stem(const fs::path& folder) {
    std::vector<fs::path> pictures = ZV_TRY(collect_folder_images(folder));
    StemIndex index;
    for (fs::path& picture : pictures) {
        const auto stem = stem_of(picture);
        // Pictures whose names are not valid UTF-8 are left out of the index.
        if (!stem) {
            continue;
        }
        // The first picture of a key stays; a second one aborts the whole index, naming its stem
        // in its own case.
        if (!index.try_emplace(lower_ascii(*stem), std::move(picture)).second) {
            return std::unexpected("Association ambiguë : plusieurs fichiers nommés " + *stem);
        }
    }
    return index;
}

std::expected<IndexedFolders, std::string> index_before_after(const fs::path& before, const fs::path& after) {
    StemIndex before_index = ZV_TRY(index_folder_by_stem(before));
    StemIndex after_index = ZV_TRY(index_folder_by_stem(after));
    return IndexedFolders{std::move(before_index), std::move(after_index)};
}

std::vector<std::string> collect_all_stems(const StemIndex& before, const StemIndex& after) {
    std::vector<std::string> stems;
    stems.reserve(before.size() + after.size());
    for (const auto& entry : before) {
        stems.push_back(entry.first);
    }
    for (const auto& entry : after) {
        stems.push_back(entry.first);
    }
    return stems;
}

std::expected<records::BeforeAfterMatch, std::string> match_before_after_files(const fs::path& before,
                                                                               const fs::path& after) {
    const IndexedFolders folders = ZV_TRY(index_before_after(before, after));
    std::vector<std::string> stems = collect_all_stems(folders.before, folders.after);
    // A stem present in both folders is collected twice; sorting followed by `unique` and `erase`
    // leaves it once.
    std::ranges::sort(stems);
    const auto repeated = std::ranges::unique(stems);
    stems.erase(repeated.begin(), repeated.end());

    records::BeforeAfterMatch match;
    for (std::string& stem : stems) {
        records::BeforeAfterPair pair;
        pair.stem = std::move(stem);
        pair.before = shown_side(folders.before, pair.stem);
        pair.after = shown_side(folders.after, pair.stem);
        if (pair.before && pair.after) {
            pair.status = records::kPairMatched;
            ++match.matched;
        } else {
            // Exactly one side is present here, so the missing side is the other one.
            pair.status = pair.before ? records::kPairMissingAfter : records::kPairMissingBefore;
            ++match.unmatched;
        }
        match.pairs.push_back(std::move(pair));
    }
    return match;
}

SourceRegion fill_region(ImageSize source, ImageSize target) {
    // A zero side is treated as 1 so the ratios below never divide by zero.
    const std::uint32_t width = std::max(source.width, 1U);
    const std::uint32_t height = std::max(source.height, 1U);
    // The larger ratio makes the scaled picture cover both target sides; the other side then
    // overflows and is cut.
    const float scale = std::max(static_cast<float>(target.width) / static_cast<float>(width),
                                 static_cast<float>(target.height) / static_cast<float>(height));
    const AxisCut x = cut_axis(width, target.width, scale);
    const AxisCut y = cut_axis(height, target.height, scale);
    return SourceRegion{x.begin, y.begin, x.length, y.length};
}

RgbImage fill_and_crop(const RgbImage& picture, ImageSize target) {
    return resize_lanczos3(picture, fill_region({picture.width, picture.height}, target), target);
}

std::expected<std::vector<std::uint8_t>, std::string> compose_before_after(const fs::path& before,
                                                                           const fs::path& after,
                                                                           CompositeLayout layout, bool vertical,
                                                                           int quality) {
    const ImageSize size = canvas_of(layout);
    // The square layout gives 1600 × 1600 × 3 = 7,680,000 bytes, set to the background colour.
    RgbImage canvas{size.width, size.height,
                    std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 3, kBackground)};
    // Every canvas side in `kLayouts` is even, so the two halves tile the canvas exactly; the
    // after half starts at the midpoint.
    const ImageSize half = vertical ? ImageSize{size.width, size.height / 2} : ImageSize{size.width / 2, size.height};
    const std::uint32_t after_left = vertical ? 0 : half.width;
    const std::uint32_t after_top = vertical ? half.height : 0;
    // `ZV_TRY` returns at once on failure, so the after picture is never read when the before one
    // fails.
    ZV_TRY(place_side(canvas, before, "Avant illisible : ", half, 0, 0));
    ZV_TRY(place_side(canvas, after, "Après illisible : ", half, after_left, after_top));
    draw_seam(canvas, vertical);
    return encode_jpeg(canvas, quality);
}

}  // namespace zv::imaging
