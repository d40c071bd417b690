/*
 * Reads a picture file whole, decodes it through the qualified decoder and hands the picture to a
 * measure, then writes measures as JSON. The overloads without a `PixelMemory` pass a local, empty
 * one. The budgeted path reads and decodes in one step and, when its memory waits for a share,
 * waits and repeats that step, so only the final attempt's pixels stay counted. Read and decode
 * failures become nothing, except in `read_picture_file`, which keeps their text.
 */
#include "imaging/scores.hpp"

#include "imaging/decode.hpp"
#include "imaging/measures.hpp"
#include "json/record.hpp"
#include "text/failure.hpp"

namespace zv::imaging {

std::optional<RgbImage> decode_picture_file(const std::filesystem::path& path) {
    // A local memory, dropped on return, serves a caller that decodes only this one picture.
    PixelMemory none;
    return decode_picture_file(path, none);
}

std::optional<RgbImage> decode_picture_file(const std::filesystem::path& path, PixelMemory& memory) {
    auto picture = read_picture_file(path, memory);
    // A read failure and a decode failure both end here, their text dropped.
    if (!picture) {
        return std::nullopt;
    }
    return std::move(*picture);
}

std::expected<RgbImage, std::string> read_picture_file(const std::filesystem::path& path, PixelMemory& memory) {
    // On a read failure `ZV_TRY` returns the read's text.
    const MediaBytes bytes = ZV_TRY(read_media_bytes(path));
    return decode_qualified_image(bytes, memory);
}

namespace {

// The file's bytes are let go of before this returns.
std::optional<BudgetedImage> read_and_decode_budgeted(const std::filesystem::path& path, PixelMemory& memory) {
    const auto bytes = read_media_bytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    auto decoded = decode_qualified_image_budgeted(*bytes, memory);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(*decoded);
}

}  // namespace

// A counted memory's decode that gave up for want of its share is read and made again once the
// share is held: meanwhile neither the file's bytes nor pixels were held.
std::optional<BudgetedImage> decode_budgeted_picture_file(const std::filesystem::path& path, PixelMemory& memory) {
    auto decoded = read_and_decode_budgeted(path, memory);
    // Repeats only while `memory.waits_for_share()` holds; any other failure returns nothing at
    // once.
    while (!decoded && memory.waits_for_share()) {
        memory.wait_for_share();
        decoded = read_and_decode_budgeted(path, memory);
    }
    return decoded;
}

std::optional<records::ImageScores> score_image_technical(const std::filesystem::path& path) {
    PixelMemory none;
    return score_image_technical(path, none);
}

std::optional<records::ImageScores> score_image_technical(const std::filesystem::path& path, PixelMemory& memory) {
    return measure_picture_file(
        path, memory, [](const RgbImage& picture) { return std::optional(measure_technical_scores(picture)); });
}

std::optional<records::ImageTraits> measure_image_colour(const std::filesystem::path& path) {
    const auto picture = decode_picture_file(path);
    if (!picture) {
        return std::nullopt;
    }
    return measure_colour_traits(*picture);
}

std::string serialize_image_scores(const records::ImageScores& scores) { return json::write_record(scores); }

std::string serialize_image_traits(const records::ImageTraits& traits) { return json::write_record(traits); }

}  // namespace zv::imaging
