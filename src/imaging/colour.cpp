#include "imaging/colour.hpp"

#include "imaging/allocation.hpp"
#include "imaging/decoders.hpp"
#include "text/failure.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace zv::imaging {

namespace {

constexpr std::uint32_t kOpaque = 65535;

// ---- flattening -------------------------------------------------------------------------------

double srgb_to_linear(double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); }

double linear_to_srgb(double m) { return m <= 0.0031308 ? m * 12.92 : 1.055 * std::pow(m, 1.0 / 2.4) - 0.055; }

// The linear value of each 8-bit level, computed once by the very same formula.
const std::array<double, 256>& linear_levels() {
    static const std::array<double, 256> kLevels = [] {
        std::array<double, 256> table{};
        for (std::size_t c = 0; c < table.size(); ++c) {
            table[c] = srgb_to_linear(static_cast<double>(c) / 255.0);
        }
        return table;
    }();
    return kLevels;
}

std::uint8_t flatten_channel(std::uint8_t c, double a, const std::array<double, 256>& levels) {
    const double l = levels[c];
    const double m = l * a + 1.0 - a;
    const double e = linear_to_srgb(m);
    return static_cast<std::uint8_t>(std::clamp(std::round(e * 255.0), 0.0, 255.0));
}

// ---- Little CMS handles -----------------------------------------------------------------------

struct ProfileCloser {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const noexcept { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// Little CMS allocates what a profile's tags claim (a table of colours can claim hundreds of
// megabytes in a profile of a few hundred bytes) and clears it before reading it, again at each
// attempt. Each conversion runs in a context of its own whose allocations are counted against a
// limit in proportion to the profile, never above the decoder's: a claim beyond it fails like
// memory that is not there, and the profile is refused at once. A real profile's tables, with the
// conversion Little CMS prepares from them, hold a few times the profile's own bytes.
constexpr std::uint64_t kProfileWorkingBytes = 16ULL * 1024 * 1024;
constexpr std::uint64_t kProfileBytesFactor = 16;

std::uint64_t conversion_memory_limit(std::span<const std::uint8_t> profile) {
    return std::min<std::uint64_t>(codec::kMaxAllocation, kProfileWorkingBytes + kProfileBytesFactor * profile.size());
}

void* lcms_allocate(cmsContext context, cmsUInt32Number bytes) {
    return CodecMemory::allocate(static_cast<CodecMemory*>(cmsGetContextUserData(context)), bytes);
}

void lcms_release(cmsContext, void* block) { CodecMemory::release(block); }

// Realloc's contract: on failure the block is left as it is.
void* lcms_reallocate(cmsContext context, void* block, cmsUInt32Number bytes) {
    void* moved = lcms_allocate(context, bytes);
    if (moved != nullptr && block != nullptr) {
        std::memcpy(moved, block, std::min<std::size_t>(CodecMemory::size_of(block), bytes));
        CodecMemory::release(block);
    }
    return moved;
}

class CountedContext {
public:
    explicit CountedContext(std::uint64_t limit) : memory_(limit) {
        handler_.base.Magic = cmsPluginMagicNumber;
        handler_.base.ExpectedVersion = LCMS_VERSION;
        handler_.base.Type = cmsPluginMemHandlerSig;
        handler_.MallocPtr = lcms_allocate;
        handler_.FreePtr = lcms_release;
        handler_.ReallocPtr = lcms_reallocate;
        context_ = cmsCreateContext(&handler_, &memory_);
    }
    CountedContext(const CountedContext&) = delete;
    CountedContext& operator=(const CountedContext&) = delete;
    ~CountedContext() {
        if (context_ != nullptr) {
            cmsDeleteContext(context_);
        }
    }

    // Null when the context could not be made.
    cmsContext get() const noexcept { return context_; }

private:
    CodecMemory memory_;
    cmsPluginMemHandler handler_{};
    cmsContext context_ = nullptr;
};

std::string with_failure(std::string_view prefix) { return std::string(prefix).append(kProfileObjectFailure); }

// The transform from the embedded profile to the built-in sRGB profile, chosen by the profile's
// colour space and whether the decoded pixels are grey, made in the context, which must outlive it.
// Both profiles are released on return.
std::expected<Transform, std::string> make_transform(const CountedContext& context, std::span<const std::uint8_t> bytes,
                                                     bool grey_pixels) {
    if (bytes.empty()) {
        return std::unexpected("Profil ICC invalide : Requested data is empty or does not exist.");
    }
    if (context.get() == nullptr) {
        return std::unexpected(std::string(kOutOfMemory));
    }
    const Profile embedded(
        cmsOpenProfileFromMemTHR(context.get(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!embedded) {
        return std::unexpected(with_failure("Profil ICC invalide : "));
    }
    const Profile srgb(cmsCreate_sRGBProfileTHR(context.get()));
    // The signature is the file's own four bytes, any of which may name no colour space of the enum:
    // compared as a number, never held as the enum.
    const auto space = static_cast<std::uint32_t>(cmsGetColorSpace(embedded.get()));
    const bool grey_profile = space == static_cast<std::uint32_t>(cmsSigGrayData);
    const bool rgb_profile = space == static_cast<std::uint32_t>(cmsSigRgbData);
    if (!(grey_profile && grey_pixels) && !(rgb_profile && !grey_pixels)) {
        return std::unexpected("Profil ICC incompatible avec les pixels décodés : média non qualifié");
    }
    Transform transform;
    if (srgb) {
        transform.reset(cmsCreateTransformTHR(context.get(), embedded.get(), grey_profile ? TYPE_GRAY_16 : TYPE_RGB_16,
                                              srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION));
    }
    if (!transform) {
        return std::unexpected(
            with_failure(grey_profile ? "Conversion ICC gris impossible : " : "Conversion ICC impossible : "));
    }
    return transform;
}

// ---- rows -------------------------------------------------------------------------------------

std::uint16_t sample16(const DecodedPixels& pixels, std::size_t index) {
    return pixels.bits == 16 ? pixels.samples16[index] : static_cast<std::uint16_t>(pixels.samples8[index] * 257);
}

// One row as 16-bit RGBA, four values per pixel.
void expand_row(const DecodedPixels& pixels, std::uint32_t y, std::vector<std::uint16_t>& rgba) {
    const unsigned channels = pixels.channels();
    const std::size_t first = std::size_t{y} * pixels.width * channels;
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
        const std::size_t at = first + std::size_t{x} * channels;
        std::uint16_t* out = rgba.data() + std::size_t{x} * 4;
        if (pixels.is_grey()) {
            out[0] = out[1] = out[2] = sample16(pixels, at);
        } else {
            out[0] = sample16(pixels, at);
            out[1] = sample16(pixels, at + 1);
            out[2] = sample16(pixels, at + 2);
        }
        out[3] = pixels.has_alpha() ? sample16(pixels, at + channels - 1) : static_cast<std::uint16_t>(kOpaque);
    }
}

void transform_row(void* transform, bool grey, const std::vector<std::uint16_t>& rgba,
                   std::vector<std::uint16_t>& input, std::uint8_t* line, std::uint32_t width) {
    const std::size_t per_pixel = grey ? 1 : 3;
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t c = 0; c < per_pixel; ++c) {
            input[x * per_pixel + c] = rgba[x * 4 + c];
        }
    }
    cmsDoTransform(transform, input.data(), line, width);
}

void round_row(const std::vector<std::uint16_t>& rgba, std::uint8_t* line, std::uint32_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t c = 0; c < 3; ++c) {
            line[x * 3 + c] = static_cast<std::uint8_t>((std::uint32_t{rgba[x * 4 + c]} + 128) / 257);
        }
    }
}

void flatten_row(const std::vector<std::uint16_t>& rgba, std::uint8_t* line, std::uint32_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const double opacity = rgba[x * 4 + 3] / 65535.0;
        const Rgb8 mixed = flatten_on_white({line[x * 3], line[x * 3 + 1], line[x * 3 + 2]}, opacity);
        line[x * 3] = mixed.r;
        line[x * 3 + 1] = mixed.g;
        line[x * 3 + 2] = mixed.b;
    }
}

void expand_grey8(const DecodedPixels& pixels, RgbImage& out) {
    auto target = out.rgb.begin();
    for (const std::uint8_t grey : pixels.samples8) {
        *target++ = grey;
        *target++ = grey;
        *target++ = grey;
    }
}

// Row by row, so that the 16-bit form never exists for more than one row.
void convert_rows(const DecodedPixels& pixels, void* transform, RgbImage& out) {
    std::vector<std::uint16_t> rgba(std::size_t{pixels.width} * 4);
    std::vector<std::uint16_t> input(transform != nullptr ? std::size_t{pixels.width} * (pixels.is_grey() ? 1 : 3) : 0);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        expand_row(pixels, y, rgba);
        std::uint8_t* line = out.rgb.data() + out.offset(0, y);
        if (transform != nullptr) {
            transform_row(transform, pixels.is_grey(), rgba, input, line, pixels.width);
        } else {
            round_row(rgba, line, pixels.width);
        }
        if (pixels.has_alpha()) {
            flatten_row(rgba, line, pixels.width);
        }
    }
}

}  // namespace

unsigned DecodedPixels::channels() const noexcept {
    switch (layout) {
        case SampleLayout::grey: return 1;
        case SampleLayout::grey_alpha: return 2;
        case SampleLayout::rgb: return 3;
        case SampleLayout::rgba: return 4;
    }
    return 3;
}

Rgb8 flatten_on_white(Rgb8 pixel, double opacity) noexcept {
    if (opacity >= 1.0) {
        return pixel;
    }
    const auto& levels = linear_levels();
    return {flatten_channel(pixel.r, opacity, levels), flatten_channel(pixel.g, opacity, levels),
            flatten_channel(pixel.b, opacity, levels)};
}

std::expected<RgbImage, std::string> convert_to_srgb8(DecodedPixels pixels,
                                                      std::optional<std::span<const std::uint8_t>> profile) {
    std::optional<CountedContext> context;  // outlives the transform
    Transform transform;
    if (profile) {
        Transform made =
            ZV_TRY(make_transform(context.emplace(conversion_memory_limit(*profile)), *profile, pixels.is_grey()));
        transform = std::move(made);
    }
    // Opaque 8-bit pixels without a profile come out unchanged, since (v × 257 + 128) / 257 = v:
    // the general path would give the very same bytes.
    const bool unchanged = !transform && pixels.bits == 8 && !pixels.has_alpha();
    if (unchanged && pixels.layout == SampleLayout::rgb) {
        return RgbImage{pixels.width, pixels.height, std::move(pixels.samples8)};
    }
    RgbImage out{pixels.width, pixels.height, {}};
    if (!try_resize(out.rgb, std::size_t{pixels.width} * pixels.height * 3)) {
        return std::unexpected(std::string(kOutOfMemory));
    }
    if (unchanged) {
        expand_grey8(pixels, out);
        return out;
    }
    convert_rows(pixels, transform.get(), out);
    return out;
}

}  // namespace zv::imaging
