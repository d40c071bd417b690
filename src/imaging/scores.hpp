#pragma once

// The measures of a picture file: read whole, decoded through the qualified decoder (within the
// process's decode budget), then measured. A file that cannot be read or decoded gives no measure
// and no reason: each long command turns that into its own failure text naming the file.

#include "imaging/allocation.hpp"
#include "imaging/decode.hpp"
#include "imaging/image.hpp"
#include "records/tool_results.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zv::imaging {

// The upright sRGB picture of a file, or nothing when reading or decoding refuses it. The file's
// bytes are released before this returns, so that only the pixels stay in memory while measuring.
std::optional<RgbImage> decode_picture_file(const std::filesystem::path& path);

// The same for a caller that decodes one picture after another: the pixels are decoded into
// `memory`, which the caller fills again with give_back once done with the picture.
std::optional<RgbImage> decode_picture_file(const std::filesystem::path& path, PixelMemory& memory);

// The same read and decode for a tool that reports why a file was refused: the text of the read
// (read_media_bytes) or of the decode (decode_qualified_image).
std::expected<RgbImage, std::string> read_picture_file(const std::filesystem::path& path, PixelMemory& memory);

std::optional<records::ImageScores> score_image_technical(const std::filesystem::path& path);

// The same read and decode, the picture's pixels still counted in the decode budget; nothing when
// reading or decoding refuses the file.
std::optional<BudgetedImage> decode_budgeted_picture_file(const std::filesystem::path& path, PixelMemory& memory);

// Decodes the file into `memory`, measures the picture with `measure` (which gives an optional
// measure), then gives the pixels back to `memory` for the next picture, with their share of the
// decode budget (which a counted memory keeps). The pixels stay counted in the budget at least until
// given back, so that pictures measured at once on several threads hold no more than the budget
// together. Nothing when reading or decoding refuses the file.
template <class Measure>
std::invoke_result_t<Measure, const RgbImage&> measure_picture_file(const std::filesystem::path& path,
                                                                    PixelMemory& memory, Measure measure) {
    auto decoded = decode_budgeted_picture_file(path, memory);
    if (!decoded) {
        return std::nullopt;
    }
    auto measured = measure(std::as_const(decoded->picture));
    memory.give_back(std::move(decoded->picture.rgb), std::move(decoded->held));
    return measured;
}

// The same, the picture decoded into `memory` and its pixels given back to it once measured.
std::optional<records::ImageScores> score_image_technical(const std::filesystem::path& path, PixelMemory& memory);

// Nothing also when the picture has no pixel to measure.
std::optional<records::ImageTraits> measure_image_colour(const std::filesystem::path& path);

// Compact JSON with the keys in their declared order.
std::string serialize_image_scores(const records::ImageScores& scores);
std::string serialize_image_traits(const records::ImageTraits& traits);

}  // namespace zv::imaging
