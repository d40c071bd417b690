#pragma once

// The three codecs behind qualified decoding, each opened on borrowed bytes in two steps: the
// header (sides, decoded size, recorded orientation and profile), which costs almost nothing, and
// then the pixels. Their failures are the codec's own texts.

#include "imaging/allocation.hpp"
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

// Our refusal of a picture whose decoding would need more working memory than kMaxAllocation, for
// the codecs whose own limit is reached only once they allocate.
inline constexpr std::string_view kMemoryLimitRefusal =
    "Mémoire nécessaire supérieure à la limite du décodeur (256 Mio)";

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
    // The codec's own large working memory beside the samples, as far as the header tells it: a
    // progressive JPEG's coefficients, a TIFF tile or packed raster. Small row buffers count as 0.
    virtual std::uint64_t working_bytes() const { return 0; }
    // The TIFF structure that records the picture's orientation (EXIF block, or the TIFF file
    // itself), or nothing when the picture records none. Borrowed from the decoder or the bytes.
    virtual Result<std::optional<std::span<const std::uint8_t>>> orientation_block() = 0;
    // The embedded ICC profile, or nothing. Owned by the decoder.
    virtual Result<std::optional<std::span<const std::uint8_t>>> icc_profile() = 0;
    // A hint, given before decode(), that the caller keeps only a copy reduced to at least these
    // sides (stored orientation). A codec that can reduce while decoding may then decode at any
    // size whose sides are both at least these; the others decode the whole picture. Gives what
    // each side is divided by (each rounded up), 1 for the whole picture.
    virtual std::uint32_t reduce_towards(ImageSize /*at_least*/) { return 1; }
    // Decodes every pixel; called once.
    virtual Result<DecodedPixels> decode() = 0;
    // The same, called in place of decode(), for a caller that keeps pixel memory between
    // pictures: a codec that writes every 8-bit sample takes its buffer from `memory`; the others
    // leave the memory as it is.
    virtual Result<DecodedPixels> decode_reusing(PixelMemory& /*memory*/) { return decode(); }
};

// The largest JPEG reduction, 1/8, 1/4 or 1/2, that still leaves both sides of the picture (each
// rounded up, as the codec does) at least `at_least`; 1 when none does.
std::uint32_t jpeg_reduction(ImageSize full, ImageSize at_least) noexcept;

Result<std::unique_ptr<PictureDecoder>> open_jpeg(std::span<const std::uint8_t> bytes);
// libpng allocates through `memory`, which must outlive the decoder.
Result<std::unique_ptr<PictureDecoder>> open_png(std::span<const std::uint8_t> bytes, CodecMemory& memory);
Result<std::unique_ptr<PictureDecoder>> open_tiff(std::span<const std::uint8_t> bytes);

}  // namespace zv::imaging::codec
