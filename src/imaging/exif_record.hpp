#pragma once

// The camera facts of a picture as the studio sees them: make, model, lens, capture time, size,
// ISO, exposure, aperture and focal length, read from the EXIF block that the file's first bytes
// carry (a TIFF or TIFF-based RAW file, a JPEG's APP1 segment, a PNG's eXIf chunk, a WebP's EXIF
// chunk, a HEIF item). Only the primary image's directories are read, never the thumbnail's. The
// bytes come from outside: a block that cannot be found or read gives an empty record, never an
// error, and nothing is ever read outside the bytes given.

#include "imaging/exif_ifd.hpp"
#include "json/field.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

namespace zv::imaging {

inline constexpr std::uint16_t kTagMake = 0x010F;
inline constexpr std::uint16_t kTagModel = 0x0110;
inline constexpr std::uint16_t kTagDateTime = 0x0132;
inline constexpr std::uint16_t kTagImageWidth = 0x0100;
inline constexpr std::uint16_t kTagImageLength = 0x0101;
inline constexpr std::uint16_t kTagExposureTime = 0x829A;
inline constexpr std::uint16_t kTagFNumber = 0x829D;
inline constexpr std::uint16_t kTagIso = 0x8827;
inline constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
inline constexpr std::uint16_t kTagOffsetTimeOriginal = 0x9011;
inline constexpr std::uint16_t kTagFocalLength = 0x920A;
inline constexpr std::uint16_t kTagPixelXDimension = 0xA002;
inline constexpr std::uint16_t kTagPixelYDimension = 0xA003;
inline constexpr std::uint16_t kTagLensModel = 0xA434;

// The EXIF facts of one file; every field may be absent.
struct MediaExif {
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
    std::optional<std::string> lens;
    std::optional<std::string> captured_at;  // "%Y-%m-%d %H:%M:%S"
    std::optional<std::uint32_t> width;      // upright: exchanged with height for a quarter turn
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> iso;
    std::optional<std::string> exposure;      // "1/250 s", "2 s"
    std::optional<std::string> aperture;      // "f/2.8"
    std::optional<std::string> focal_length;  // "85 mm"

    friend bool operator==(const MediaExif&, const MediaExif&) = default;

    static constexpr std::string_view json_name = "MediaExif";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&MediaExif::camera_make>("cameraMake"), json::field<&MediaExif::camera_model>("cameraModel"),
        json::field<&MediaExif::lens>("lens"), json::field<&MediaExif::captured_at>("capturedAt"),
        json::field<&MediaExif::width>("width"), json::field<&MediaExif::height>("height"),
        json::field<&MediaExif::iso>("iso"), json::field<&MediaExif::exposure>("exposure"),
        json::field<&MediaExif::aperture>("aperture"), json::field<&MediaExif::focal_length>("focalLength"));
};

// The TIFF structure of the EXIF block inside a file's first bytes, found by the container that the
// first bytes name. Nothing when the container is not recognised or carries no block.
std::optional<std::span<const std::uint8_t>> find_exif_block(std::span<const std::uint8_t> file_start);

// The block's directories, read by the one EXIF reader: for a tool that needs a tag the record does
// not keep (the capture time's offset, the orientation). Borrows the bytes.
std::expected<exif::ExifBlock, std::string> read_exif_block(std::span<const std::uint8_t> file_start);

// The text of an ASCII field: its first string, bad sequences as U+FFFD, trimmed; nothing for an
// absent field, another type, or a text that is empty once trimmed.
std::optional<std::string> exif_field_text(const exif::Field* field);

// "2024:06:15 14:03:27" rewritten as "2024-06-15 14:03:27"; nothing for any other layout or for a
// date or time that does not exist.
std::optional<std::string> rewrite_capture_time(std::string_view exif_time);

// The record of a file's first bytes: empty when no block can be read.
MediaExif parse_media_exif(std::span<const std::uint8_t> file_start);

}  // namespace zv::imaging
