#include "imaging/decode.hpp"

#include "core/path_guard.hpp"
#include "imaging/allocation.hpp"
#include "imaging/colour.hpp"
#include "imaging/decode_budget.hpp"
#include "imaging/decoders.hpp"
#include "imaging/exif_ifd.hpp"
#include "imaging/orientation.hpp"
#include "platform/native_fs.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

namespace zv::imaging {

namespace {

template <class T>
using Result = std::expected<T, std::string>;

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t at, bool little) {
    const auto b = [&](std::uint64_t i) { return std::uint32_t{bytes[at + i]}; };
    return little ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24 : b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::uint64_t at, bool little) {
    const std::uint32_t first = bytes[at];
    const std::uint32_t second = bytes[at + 1];
    return static_cast<std::uint16_t>(little ? first | second << 8 : first << 8 | second);
}

// ---- reading ----------------------------------------------------------------------------------

Result<void> read_exactly(const platform::Handle& file, MediaBytes& bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const std::size_t read =
            ZV_TRY(platform::read_handle(file, std::as_writable_bytes(std::span(bytes).subspan(total))));
        if (read == 0) {
            return refuse(kSourceChanged);
        }
        total += read;
    }
    // One byte more than the size is asked for, so that a file that grew is seen.
    std::array<std::byte, 1> beyond{};
    const std::size_t read = ZV_TRY(platform::read_handle(file, beyond));
    if (read != 0) {
        return refuse(kSourceChanged);
    }
    return {};
}

// ---- decoding ---------------------------------------------------------------------------------

// libjpeg and libtiff take the decoder's memory limit through their own settings; libpng allocates
// through `memory`.
Result<std::unique_ptr<codec::PictureDecoder>> open_decoder(PictureFormat format, std::span<const std::uint8_t> bytes,
                                                            CodecMemory& memory) {
    switch (format) {
        case PictureFormat::jpeg: return codec::open_jpeg(bytes);
        case PictureFormat::png: return codec::open_png(bytes, memory);
        case PictureFormat::tiff: return codec::open_tiff(bytes);
    }
    return refuse(kUnqualifiedFormat);
}

// No recorded orientation, or a value outside 1 to 8, means upright; a recorded block that cannot
// be read refuses the picture.
Result<Orientation> read_orientation(codec::PictureDecoder& decoder) {
    const auto block = decoder.orientation_block();
    if (!block) {
        return std::unexpected("Orientation illisible : " + block.error());
    }
    if (!*block) {
        return Orientation::upright;
    }
    const auto exif = exif::ExifBlock::read(**block);
    if (!exif) {
        return std::unexpected("Orientation illisible : " + exif.error());
    }
    const auto value = exif::orientation_value(*exif);
    return value ? orientation_from_exif(*value).value_or(Orientation::upright) : Orientation::upright;
}

Result<std::optional<std::span<const std::uint8_t>>> read_profile(codec::PictureDecoder& decoder) {
    const auto profile = decoder.icc_profile();
    if (!profile) {
        return std::unexpected("Profil ICC illisible : " + profile.error());
    }
    if (*profile && (*profile)->size() > kMaxIccProfileBytes) {
        return refuse(kProfileTooLarge);
    }
    return *profile;
}

// What the caller wants of the decode: the full picture, or the sides it keeps of it (a copy
// fitting a box, a web size), and the pixel memory it keeps between pictures, if any.
struct DecodeRequest {
    WantedSides kept_sides;  // empty: the full picture
    PixelMemory* memory = nullptr;
};

// The codec's samples live only until they are converted, so that at most one copy of the picture
// in the codec's format exists beside its 8-bit form.
Result<RgbImage> decode_and_convert(codec::PictureDecoder& decoder,
                                    std::optional<std::span<const std::uint8_t>> profile, PixelMemory* memory) {
    DecodedPixels pixels = ZV_TRY(memory != nullptr ? decoder.decode_reusing(*memory) : decoder.decode());
    return convert_to_srgb8(std::move(pixels), profile);
}

// How a picture is decoded for its caller: the sides the caller keeps, always computed from the
// full upright sides so that they never depend on how far the codec reduces while decoding, and
// the codec's reduction.
struct ReductionPlan {
    Orientation orientation = Orientation::upright;
    ImageSize upright;
    ImageSize kept;
    std::uint32_t reduction = 1;
};

// A decoded picture, upright, the plan it was decoded by, and the share of the decode budget its
// pixels still hold (the caller releases it once done with them).
struct Decoded {
    RgbImage picture;
    ReductionPlan plan;
    DecodeBudget::Reservation held;
};

// The codec pads the stored right and bottom edges up to whole reduced pixels; once the picture is
// turned upright that padding may lie before its first column or row.
SourceRegion whole_region(const Decoded& decoded) {
    const double reduction = decoded.plan.reduction;
    const double width = decoded.plan.upright.width / reduction;
    const double height = decoded.plan.upright.height / reduction;
    const ReversedAxes reversed = reversed_axes(decoded.plan.orientation);
    return SourceRegion{reversed.x ? decoded.picture.width - width : 0.0,
                        reversed.y ? decoded.picture.height - height : 0.0, width, height};
}

// When the kept sides are smaller than the full ones the codec is told, in the picture's stored
// orientation, so that it may decode at a reduced size.
ReductionPlan plan_reduction(codec::PictureDecoder& decoder, Orientation orientation, const WantedSides& kept_sides) {
    const ImageSize stored = decoder.size();
    const bool swapped = swaps_sides(orientation);
    ReductionPlan plan;
    plan.orientation = orientation;
    plan.upright = swapped ? ImageSize{stored.height, stored.width} : stored;
    plan.kept = kept_sides ? kept_sides(plan.upright) : plan.upright;
    if (plan.kept != plan.upright) {
        plan.reduction = decoder.reduce_towards(swapped ? ImageSize{plan.kept.height, plan.kept.width} : plan.kept);
    }
    return plan;
}

// A picture turned upright is a new buffer; the stored one goes back to the caller's memory.
RgbImage turned_upright(RgbImage stored, Orientation orientation, PixelMemory* memory) {
    RgbImage upright = apply_orientation(stored, orientation);
    if (memory != nullptr) {
        memory->give_back(std::move(stored.rgb));
    }
    return upright;
}

std::uint64_t rounded_up_division(std::uint64_t value, std::uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// What the decode holds at its peak, from the header and the plan: the codec's samples at the size
// it decodes, their 8-bit sRGB form beside them unless the conversion takes the samples over as they
// are (8-bit RGB without a profile), a second such copy while the picture is turned upright, and
// the codec's own working memory.
std::uint64_t peak_decode_bytes(const codec::PictureDecoder& decoder, const ReductionPlan& plan, bool has_profile) {
    const ImageSize stored = decoder.size();
    const std::uint64_t full_pixels = std::uint64_t{stored.width} * stored.height;
    const std::uint64_t kept_pixels =
        rounded_up_division(stored.width, plan.reduction) * rounded_up_division(stored.height, plan.reduction);
    const std::uint64_t samples = plan.reduction == 1
                                      ? decoder.decoded_bytes()
                                      : kept_pixels * rounded_up_division(decoder.decoded_bytes(), full_pixels);
    // Three bytes a pixel is 8-bit RGB: every other layout and depth takes 1, 2, 4, 6 or 8.
    const bool taken_over = !has_profile && decoder.decoded_bytes() == full_pixels * 3;
    const std::uint64_t rgb = kept_pixels * 3;
    const std::uint64_t converted = taken_over ? 0 : rgb;
    const std::uint64_t turned = plan.orientation == Orientation::upright ? 0 : rgb;
    return samples + converted + turned + decoder.working_bytes();
}

Result<Decoded> decode_with(codec::PictureDecoder& decoder, const DecodeRequest& request) {
    const ImageSize size = decoder.size();
    if (size.width == 0 || size.height == 0 || std::uint64_t{size.width} * size.height > kMaxPixels ||
        decoder.decoded_bytes() > kMaxDecodedBytes) {
        return refuse(kPixelBudgetExceeded);
    }
    const Orientation orientation = ZV_TRY(read_orientation(decoder));
    const std::optional<std::span<const std::uint8_t>> profile = ZV_TRY(read_profile(decoder));
    const ReductionPlan plan = plan_reduction(decoder, orientation, request.kept_sides);
    // Nothing large is allocated before this point; a refusal or an exception below gives the
    // reservation back on its way out.
    const std::uint64_t peak = peak_decode_bytes(decoder, plan, profile.has_value());
    auto share = request.memory != nullptr ? request.memory->reserve_for(peak) : decode_budget().reserve(peak);
    if (!share) {
        return refuse(kDecodeBudgetBusy);
    }
    DecodeBudget::Reservation held = std::move(*share);
    RgbImage stored = ZV_TRY(decode_and_convert(decoder, profile, request.memory));
    RgbImage picture = orientation == Orientation::upright
                           ? std::move(stored)
                           : turned_upright(std::move(stored), orientation, request.memory);
    held.shrink_to(picture.rgb.capacity());  // a buffer taken again may be larger than its picture
    return Decoded{std::move(picture), plan, std::move(held)};
}

Result<Decoded> decode_steps(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    if (bytes.size() > kMaxMediaBytes) {
        return refuse(kReadBudgetExceeded);
    }
    const auto format = recognise_format(bytes);
    if (!format) {
        return refuse(kUnqualifiedFormat);
    }
    if (*format == PictureFormat::tiff) {
        ZV_TRY(check_tiff_header(bytes));
    }
    CodecMemory codec_memory(codec::kMaxAllocation);  // outlives the decoder
    const std::unique_ptr<codec::PictureDecoder> decoder = ZV_TRY(open_decoder(*format, bytes, codec_memory));
    return decode_with(*decoder, request);
}

// Running out of memory is a refusal like any other; any other exception is the decoder's failure.
Result<Decoded> decode_qualified(std::span<const std::uint8_t> bytes, const DecodeRequest& request) {
    try {
        return decode_steps(bytes, request);
    } catch (const std::bad_alloc&) {
        return refuse(kOutOfMemory);
    } catch (...) {
        return refuse(kDecoderUnavailable);
    }
}

}  // namespace

std::optional<PictureFormat> recognise_format(std::span<const std::uint8_t> bytes) noexcept {
    if (starts_with(bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) {
        return PictureFormat::png;
    }
    if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) {
        return PictureFormat::jpeg;
    }
    if (starts_with(bytes, {0x49, 0x49, 0x2A, 0x00}) || starts_with(bytes, {0x4D, 0x4D, 0x00, 0x2A})) {
        return PictureFormat::tiff;
    }
    return std::nullopt;
}

std::expected<MediaBytes, std::string> read_media_bytes(const std::filesystem::path& path) {
    const core::PinnedFile pinned = ZV_TRY(core::open_regular_file(path, platform::OpenMode::read_existing_file));
    const platform::HandleAttributes attributes = ZV_TRY(platform::handle_attributes(pinned.file()));
    if (attributes.size > kMaxMediaBytes) {
        return refuse(kFileTooLarge);
    }
    MediaBytes bytes;
    if (!try_resize(bytes, static_cast<std::size_t>(attributes.size))) {
        return refuse(kOutOfMemory);
    }
    ZV_TRY(read_exactly(pinned.file(), bytes));
    return bytes;
}

std::expected<MediaBytes, std::string> read_up_to(const platform::Handle& file, std::uint64_t limit) {
    MediaBytes bytes;
    ZV_TRY(read_up_to(file, limit, bytes));
    return bytes;
}

std::expected<void, std::string> read_up_to(const platform::Handle& file, std::uint64_t limit, MediaBytes& into) {
    if (!try_resize(into, static_cast<std::size_t>(limit))) {
        return refuse(kOutOfMemory);
    }
    const std::size_t total = ZV_TRY(platform::read_handle_until_full(file, std::as_writable_bytes(std::span(into))));
    into.resize(total);
    return {};
}

std::expected<RgbImage, std::string> decode_qualified_image(std::span<const std::uint8_t> bytes) {
    PixelMemory none;
    return decode_qualified_image(bytes, none);
}

std::expected<RgbImage, std::string> decode_qualified_image(std::span<const std::uint8_t> bytes, PixelMemory& memory) {
    Decoded decoded = ZV_TRY(decode_qualified(bytes, {.kept_sides = {}, .memory = &memory}));
    return std::move(decoded.picture);
}

std::expected<BudgetedImage, std::string> decode_qualified_image_budgeted(std::span<const std::uint8_t> bytes,
                                                                          PixelMemory& memory) {
    Decoded decoded = ZV_TRY(decode_qualified(bytes, {.kept_sides = {}, .memory = &memory}));
    return BudgetedImage{std::move(decoded.picture), std::move(decoded.held)};
}

// The last reduction holds the decoded picture's share of the budget until the copy is made.
std::expected<RgbImage, std::string> decode_qualified_image_to_fit(std::span<const std::uint8_t> bytes,
                                                                   std::uint32_t box) {
    const auto fitting = [box](ImageSize upright) { return reduced_to_fit(upright, box); };
    Decoded decoded = ZV_TRY(decode_qualified(bytes, {.kept_sides = fitting, .memory = nullptr}));
    RgbImage& picture = decoded.picture;
    if (ImageSize{picture.width, picture.height} == decoded.plan.kept) {
        return std::move(picture);
    }
    return resize_box(picture, decoded.plan.kept);
}

std::expected<DecodedTowards, std::string> decode_qualified_image_towards(std::span<const std::uint8_t> bytes,
                                                                          PixelMemory& memory,
                                                                          const WantedSides& wanted_sides) {
    Decoded decoded = ZV_TRY(decode_qualified(bytes, {.kept_sides = wanted_sides, .memory = &memory}));
    return DecodedTowards{std::move(decoded.picture), decoded.plan.kept, whole_region(decoded)};
}

std::expected<void, std::string> check_tiff_header(std::span<const std::uint8_t> bytes) {
    const std::uint64_t n = bytes.size();
    if (n < 8) {
        return refuse(kTiffHeaderTruncated);
    }
    const bool little = bytes[0] == 0x49;
    const std::uint64_t directory = read_u32(bytes, 4, little);
    if (directory + 2 > n) {
        return refuse(kTiffInvalidIfd);
    }
    const std::uint64_t entries = read_u16(bytes, directory, little);
    const std::uint64_t next = directory + 2 + 12 * entries;
    if (next + 4 > n) {
        return refuse(kTiffHeaderTruncated);
    }
    if (read_u32(bytes, next, little) != 0) {
        return refuse(kTiffMultipage);
    }
    return {};
}

}  // namespace zv::imaging
