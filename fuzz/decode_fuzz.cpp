// The qualified picture decode: every limit (length, signature, TIFF layout, sides, decoded size,
// orientation, profile size) holds for any bytes, whole and reduced to fit a box, and a picture
// that comes out has the pixels its sides promise.

#include "fuzz_support.hpp"
#include "imaging/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zv::fuzz::require;
    const auto bytes = zv::fuzz::bytes_of(data, size);
    const auto whole = zv::imaging::decode_qualified_image(bytes);
    if (whole) {
        require(whole->pixel_count() <= zv::imaging::kMaxPixels, "at most the pixel limit");
        require(whole->rgb.size() == whole->pixel_count() * 3, "three samples per pixel");
    }
    constexpr std::uint32_t kBox = 64;
    const auto fitted = zv::imaging::decode_qualified_image_to_fit(bytes, kBox);
    require(fitted.has_value() == whole.has_value(), "the reduced decode refuses what the whole decode refuses");
    if (fitted) {
        require(fitted->width <= kBox && fitted->height <= kBox, "the reduced picture fits its box");
        require(fitted->rgb.size() == fitted->pixel_count() * 3, "three samples per pixel");
    }
    return 0;
}
