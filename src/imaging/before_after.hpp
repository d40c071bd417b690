#pragma once

// Before/after comparisons: the pictures of a folder as shot paired with their retouched versions
// in another folder by file name, and one composite of a pair for social networks, both pictures
// side by side or one above the other, each filling its half of the canvas, a thin white seam
// between them. Pictures are only ever read; the export writes each composite as a new file.

#include "imaging/image.hpp"
#include "records/before_after.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging {

enum class CompositeLayout : std::uint8_t { square, portrait, story, landscape };

inline constexpr std::string_view kUnknownLayoutMessage = "Format inconnu";
inline constexpr int kPreviewJpegQuality = 82;
inline constexpr int kExportJpegQuality = 88;

// The layout of that exact name ("square", "portrait", "story", "landscape"), case-sensitive.
std::optional<CompositeLayout> layout_named(std::string_view name);

// 1600 × 1600, 1600 × 2000, 1080 × 1920 or 1920 × 1080.
ImageSize canvas_of(CompositeLayout layout);

// Pairing key → picture path, keys in ascending byte order.
using StemIndex = std::map<std::string, std::filesystem::path>;

// The pictures (JPG, JPEG, PNG, TIF, TIFF) of the folder tree keyed by their lower-cased stem. A
// folder that cannot be listed completely gives the strict listing's text; two pictures of one key
// give "Association ambiguë : plusieurs fichiers nommés {stem of the second, in its own case}".
std::expected<StemIndex, std::string> index_folder_by_stem(const std::filesystem::path& folder);

struct IndexedFolders {
    StemIndex before;
    StemIndex after;
};

// Both folders indexed, the before folder first, so that its failure is the one given when both fail.
std::expected<IndexedFolders, std::string> index_before_after(const std::filesystem::path& before,
                                                              const std::filesystem::path& after);

// Every key of the before index, then every key of the after index, each in its order.
std::vector<std::string> collect_all_stems(const StemIndex& before, const StemIndex& after);

// The pairs over the union of both folders' keys, in ascending key order.
std::expected<records::BeforeAfterMatch, std::string> match_before_after_files(const std::filesystem::path& before,
                                                                               const std::filesystem::path& after);

// The part of a picture of `source` sides that fills `target`: the picture scaled to cover the
// target (scale and products in single precision, one pixel more where a product rounds above a
// whole number) and its centre kept, the overflow cut equally on both sides. Expressed in source
// pixels, so that only that part is ever resampled.
SourceRegion fill_region(ImageSize source, ImageSize target);

// The picture covering exactly `target`, cut around its centre (Lanczos-3). Nothing larger than
// the target is made on the way, however thin the picture.
RgbImage fill_and_crop(const RgbImage& picture, ImageSize target);

// The JPEG bytes of the composite at `quality`. The before picture is read and decoded first:
// "Avant illisible : {reason}" or "Après illisible : {reason}"; an encoder failure gives its text.
// Only one decoded picture is held at a time.
std::expected<std::vector<std::uint8_t>, std::string> compose_before_after(const std::filesystem::path& before,
                                                                           const std::filesystem::path& after,
                                                                           CompositeLayout layout, bool vertical,
                                                                           int quality);

}  // namespace zv::imaging
