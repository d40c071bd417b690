#pragma once

// The three codecs behind qualified decoding, each opened on borrowed bytes in two steps: the
// header (sides, decoded size, recorded orientation and profile), which costs almost nothing, and
// then the pixels. Their failures are the codec's own texts.

#include "imaging/colour.hpp"
#include "imaging/image.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::imaging::codec {

// The decoder limits, applied while a codec reads its header and allocates.
inline constexpr std::uint32_t kMaxSide = 32'768;
inline constexpr std::uint64_t kMaxAllocation = 268'435'456;

// Our refusal of a side above kMaxSide, for the codecs that have no such limit of their own.
inline constexpr std::string_view kSideLimitRefusal = "Dimensions supérieures à la limite du décodeur (32768 pixels)";

template <class T>
using Result = std::expected<T, std::string>;

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    PictureDecoder() = default;
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    virtual ImageSize size() const = 0;
    // Bytes of the whole picture in the decoder's own sample format.
    virtual std::uint64_t decoded_bytes() const = 0;
    // The TIFF structure that records the picture's orientation (EXIF block, or the TIFF file
    // itself), or nothing when the picture records none. Borrowed from the decoder or the bytes.
    virtual Result<std::optional<std::span<const std::uint8_t>>> orientation_block() = 0;
    // The embedded ICC profile, or nothing. Owned by the decoder.
    virtual Result<std::optional<std::span<const std::uint8_t>>> icc_profile() = 0;
    // Decodes every pixel; called once.
    virtual Result<DecodedPixels> decode() = 0;
};

Result<std::unique_ptr<PictureDecoder>> open_jpeg(std::span<const std::uint8_t> bytes);
Result<std::unique_ptr<PictureDecoder>> open_png(std::span<const std::uint8_t> bytes);
Result<std::unique_ptr<PictureDecoder>> open_tiff(std::span<const std::uint8_t> bytes);

}  // namespace zv::imaging::codec
