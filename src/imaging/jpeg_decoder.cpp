// JPEG through libjpeg-turbo's classic interface. libjpeg reports errors by calling a hook that
// must not return; ours jumps back (longjmp) into the small stage function that called libjpeg.
// Those stage functions hold only plain values, so the jump skips no destructor; every C++ object
// lives outside them, in the decoder or in its callers.

#include "imaging/allocation.hpp"
#include "imaging/decoders.hpp"
#include "text/failure.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace zv::imaging::codec {

namespace {

// A progressive file may hold any number of scans, each of which walks the whole picture again: a
// hostile file would keep the decoder (and every other decode, which waits for it) busy for hours.
// Real encoders write about ten.
constexpr int kMaxScans = 500;

constexpr std::string_view kTooManyScans = "JPEG progressif refusé : plus de 500 passes";

// Everything libjpeg touches, in one plain structure with a fixed address.
struct JpegSession {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    bool created = false;
    bool bogus_icc = false;
};

JpegSession& session_of(j_common_ptr cinfo) { return *static_cast<JpegSession*>(cinfo->client_data); }

[[noreturn]] void fail_with_message(j_common_ptr cinfo) {
    JpegSession& session = session_of(cinfo);
    (*cinfo->err->format_message)(cinfo, session.message);
    std::longjmp(session.jump, 1);
}

// libjpeg only warns about damaged data and goes on, filling what is missing with grey. A qualified
// decode refuses pixels that are not all in the file: missing or undecodable entropy data fails.
// Padding bytes between segments and other harmless oddities stay warnings.
bool loses_pixels(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC ||
           code == JWRN_NOT_SEQUENTIAL;
}

void emit_message(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    const int code = cinfo->err->msg_code;
    if (loses_pixels(code)) {
        fail_with_message(cinfo);
    }
    if (code == JWRN_BOGUS_ICC) {
        JpegSession& session = session_of(cinfo);
        session.bogus_icc = true;
        (*cinfo->err->format_message)(cinfo, session.message);
    }
    cinfo->err->num_warnings++;
}

void watch_scans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        JpegSession& session = session_of(cinfo);
        std::snprintf(session.message, sizeof session.message, "%s", kTooManyScans.data());
        std::longjmp(session.jump, 1);
    }
}

// ---- stages: plain values only between setjmp and libjpeg --------------------------------------

bool read_header_stage(JpegSession& s, const unsigned char* data, unsigned long size) {
    if (setjmp(s.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.progress = &s.progress;
    s.cinfo.mem->max_memory_to_use = static_cast<long>(kMaxAllocation);
    jpeg_mem_src(&s.cinfo, data, size);
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

// 1 with a profile, 0 without, -1 on an error.
int read_icc_stage(JpegSession& s, JOCTET** data, unsigned int* length) {
    if (setjmp(s.jump) != 0) {
        return -1;
    }
    return jpeg_read_icc_profile(&s.cinfo, data, length) ? 1 : 0;
}

// The sides the pixels come out at, once the reduction (if any) is set.
bool output_size_stage(JpegSession& s) {
    if (setjmp(s.jump) != 0) {
        return false;
    }
    jpeg_calc_output_dimensions(&s.cinfo);
    return true;
}

bool decode_stage(JpegSession& s, unsigned char* out, std::size_t stride) {
    if (setjmp(s.jump) != 0) {
        return false;
    }
    jpeg_start_decompress(&s.cinfo);
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = s.cinfo.output_scanline;
        const JDIMENSION count = s.cinfo.output_height - first < 16 ? s.cinfo.output_height - first : 16;
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = out + std::size_t{first + i} * stride;
        }
        jpeg_read_scanlines(&s.cinfo, rows, count);
    }
    return true;
}

// ---- colour models ----------------------------------------------------------------------------

unsigned output_components(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3; }

// A progressive or multi-scan file keeps every coefficient of every stored component of the whole
// picture at once, whatever size it is decoded at. libjpeg refuses that memory beyond its limit only
// once the decode has started; a header that claims it is refused before.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& cinfo) {
    return std::uint64_t{cinfo.image_width} * cinfo.image_height * static_cast<std::uint64_t>(cinfo.num_components) *
           sizeof(JCOEF);
}

bool coefficients_exceed_limit(const jpeg_decompress_struct& cinfo) {
    return coefficient_bytes(cinfo) > kMaxAllocation;
}

// Ink to light without a profile. Files written by Adobe software store the inks inverted.
std::vector<std::uint8_t> cmyk_to_rgb(const std::vector<std::uint8_t>& cmyk, bool inverted) {
    std::vector<std::uint8_t> rgb(cmyk.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i < cmyk.size(); i += 4, o += 3) {
        const unsigned k = inverted ? cmyk[i + 3] : 255u - cmyk[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[i + c] : 255u - cmyk[i + c];
            rgb[o + c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
    }
    return rgb;
}

struct FreeDeleter {
    void operator()(JOCTET* data) const noexcept { std::free(data); }
};

class JpegDecoder final : public PictureDecoder {
public:
    JpegDecoder() : session_(std::make_unique<JpegSession>()) {
        session_->cinfo.err = jpeg_std_error(&session_->errors);
        session_->errors.error_exit = fail_with_message;
        session_->errors.emit_message = emit_message;
        session_->cinfo.client_data = session_.get();
        session_->progress.progress_monitor = watch_scans;
    }
    ~JpegDecoder() override {
        if (session_->created) {
            jpeg_destroy_decompress(&session_->cinfo);
        }
    }

    Result<void> read_header(std::span<const std::uint8_t> bytes) {
        if (!read_header_stage(*session_, bytes.data(), bytes.size())) {
            return failure();
        }
        jpeg_decompress_struct& cinfo = session_->cinfo;
        if (cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide) {
            return std::unexpected(std::string(kSideLimitRefusal));
        }
        switch (cinfo.jpeg_color_space) {
            case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
            case JCS_CMYK:
            case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
            default: cinfo.out_color_space = JCS_RGB; break;
        }
        return {};
    }

    ImageSize size() const override { return {session_->cinfo.image_width, session_->cinfo.image_height}; }

    std::uint64_t decoded_bytes() const override {
        const auto& cinfo = session_->cinfo;
        return std::uint64_t{cinfo.image_width} * cinfo.image_height * output_components(cinfo.out_color_space);
    }

    // A baseline file is decoded a band of blocks at a time; only a multi-scan one keeps them all.
    std::uint64_t working_bytes() const override {
        auto& cinfo = session_->cinfo;
        return jpeg_has_multiple_scans(&cinfo) != 0 ? coefficient_bytes(cinfo) : 0;
    }

    Result<std::optional<std::span<const std::uint8_t>>> orientation_block() override {
        static constexpr unsigned char kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
        for (jpeg_saved_marker_ptr marker = session_->cinfo.marker_list; marker != nullptr; marker = marker->next) {
            if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof kExifPrefix &&
                std::memcmp(marker->data, kExifPrefix, sizeof kExifPrefix) == 0) {
                return std::span<const std::uint8_t>(marker->data + sizeof kExifPrefix,
                                                     marker->data_length - sizeof kExifPrefix);
            }
        }
        return std::nullopt;
    }

    Result<std::optional<std::span<const std::uint8_t>>> icc_profile() override {
        JOCTET* data = nullptr;
        unsigned int length = 0;
        const int found = read_icc_stage(*session_, &data, &length);
        icc_.reset(data);
        if (found < 0 || (found == 0 && session_->bogus_icc)) {
            return failure();
        }
        if (found == 0) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(icc_.get(), length);
    }

    // At 1/8 every output pixel is the mean of its 8 × 8 block (the block's DC coefficient); at 1/4
    // and 1/2 the codec inverts only the low frequencies of each block, a smooth reduction of the
    // same kind. The rest of the way to the final size is the caller's own resampling.
    std::uint32_t reduce_towards(ImageSize at_least) override {
        const std::uint32_t reduction = jpeg_reduction(size(), at_least);
        session_->cinfo.scale_num = 1;
        session_->cinfo.scale_denom = reduction;
        return reduction;
    }

    Result<DecodedPixels> decode() override {
        PixelMemory none;
        return decode_reusing(none);
    }

    // The samples are not cleared before decoding: every scanline is written whole, and a file
    // whose data end early fails (loses_pixels) instead of leaving rows unwritten.
    Result<DecodedPixels> decode_reusing(PixelMemory& memory) override {
        if (!output_size_stage(*session_)) {
            return failure();
        }
        const auto& cinfo = session_->cinfo;
        if (coefficients_exceed_limit(cinfo)) {
            return std::unexpected(std::string(kMemoryLimitRefusal));
        }
        const unsigned components = output_components(cinfo.out_color_space);
        const std::size_t stride = std::size_t{cinfo.output_width} * components;
        DecodedPixels pixels{cinfo.output_width, cinfo.output_height, SampleLayout::rgb, 8, {}, {}};
        if (!memory.take(pixels.samples8, stride * cinfo.output_height)) {
            return std::unexpected(std::string(kOutOfMemory));
        }
        if (!decode_stage(*session_, pixels.samples8.data(), stride)) {
            return failure();
        }
        if (components == 1) {
            pixels.layout = SampleLayout::grey;
        } else if (components == 4) {
            auto rgb = cmyk_to_rgb(pixels.samples8, cinfo.saw_Adobe_marker != 0);
            memory.give_back(std::exchange(pixels.samples8, std::move(rgb)));
        }
        return pixels;
    }

private:
    std::unexpected<std::string> failure() const { return std::unexpected(std::string(session_->message)); }

    std::unique_ptr<JpegSession> session_;
    std::unique_ptr<JOCTET, FreeDeleter> icc_;
};

}  // namespace

std::uint32_t jpeg_reduction(ImageSize full, ImageSize at_least) noexcept {
    const auto reduced = [](std::uint32_t side, std::uint32_t by) { return (std::uint64_t{side} + by - 1) / by; };
    for (const std::uint32_t by : {8u, 4u, 2u}) {
        if (reduced(full.width, by) >= at_least.width && reduced(full.height, by) >= at_least.height) {
            return by;
        }
    }
    return 1;
}

Result<std::unique_ptr<PictureDecoder>> open_jpeg(std::span<const std::uint8_t> bytes) {
    auto decoder = std::make_unique<JpegDecoder>();
    ZV_TRY(decoder->read_header(bytes));
    return decoder;
}

}  // namespace zv::imaging::codec
