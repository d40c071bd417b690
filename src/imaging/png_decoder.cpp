// PNG through libpng. libpng reports errors by calling a hook that must not return; ours jumps back
// (longjmp) into the small stage function that called libpng. Those stage functions hold only
// plain values, so the jump skips no destructor.

#include "imaging/allocation.hpp"
#include "imaging/decoders.hpp"
#include "text/failure.hpp"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zv::imaging::codec {

namespace {

constexpr std::size_t kPngMessageBytes = 256;

// What libpng's hooks reach through its io pointer: the bytes being read and the texts reported.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    char message[kPngMessageBytes]{};
    // libpng drops an embedded profile it finds unsound with a warning; that warning is kept so that
    // the picture is refused rather than shown without its profile.
    char profile_warning[kPngMessageBytes]{};
};

PngSession& session_of(png_structp png) { return *static_cast<PngSession*>(png_get_error_ptr(png)); }

[[noreturn]] void fail(png_structp png, png_const_charp message) {
    PngSession& session = session_of(png);
    std::snprintf(session.message, sizeof session.message, "%s", message);
    png_longjmp(png, 1);
}

void warn(png_structp png, png_const_charp message) {
    PngSession& session = session_of(png);
    if (std::strncmp(message, "iCCP", 4) == 0 && session.profile_warning[0] == '\0') {
        std::snprintf(session.profile_warning, sizeof session.profile_warning, "%s", message);
    }
}

// libpng allocates through the decode's counted memory: a chunk that claims more than the
// decoder's memory is refused by libpng like memory that is not there.
png_voidp allocate_counted(png_structp png, png_alloc_size_t bytes) {
    return CodecMemory::allocate(static_cast<CodecMemory*>(png_get_mem_ptr(png)), bytes);
}

void release_counted(png_structp, png_voidp block) { CodecMemory::release(block); }

// The chunks the decode reads besides the image's own (IHDR, PLTE, tRNS, IDAT, IEND, which libpng
// always handles): the profile and what libpng checks it against, the significant bits, the EXIF
// block of the orientation. Every other chunk (texts, palettes of suggestions, unknown chunks) is
// passed over unread, so that no length it claims is ever allocated.
constexpr png_byte kReadChunks[] = "gAMA\0cHRM\0sRGB\0iCCP\0sBIT\0eXIf";
constexpr int kReadChunkCount = 6;

// At most this many ancillary chunks are kept: those passed over are never kept, this bounds what
// a future reader of one of them would keep.
constexpr png_uint_32 kMaxKeptChunks = 32;

void read_bytes(png_structp png, png_bytep out, std::size_t length) {
    auto& session = *static_cast<PngSession*>(png_get_io_ptr(png));
    if (session.size - session.position < length) {
        png_error(png, "Données PNG tronquées");
    }
    std::memcpy(out, session.data + session.position, length);
    session.position += length;
}

// ---- stages: plain values only between setjmp and libpng ---------------------------------------

bool read_info_stage(PngSession& s) {
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return false;
    }
    png_set_user_limits(s.png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(s.png, kMaxAllocation);
    png_set_chunk_cache_max(s.png, kMaxKeptChunks);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kReadChunks, kReadChunkCount);
    png_set_read_fn(s.png, &s, read_bytes);
    png_read_info(s.png, s.info);
    // Palettes become RGB, transparency chunks become alpha, grey below 8 bits becomes 8 bits;
    // 16-bit samples are kept, in the machine's byte order.
    png_set_expand(s.png);
    if (png_get_bit_depth(s.png, s.info) == 16 && std::endian::native == std::endian::little) {
        png_set_swap(s.png);
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    return true;
}

bool read_image_stage(PngSession& s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return false;
    }
    png_read_image(s.png, rows);
    return true;
}

SampleLayout layout_of(png_byte colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return SampleLayout::grey;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return SampleLayout::grey_alpha;
        case PNG_COLOR_TYPE_RGB_ALPHA: return SampleLayout::rgba;
        default: return SampleLayout::rgb;
    }
}

class PngDecoder final : public PictureDecoder {
public:
    PngDecoder() : session_(std::make_unique<PngSession>()) {}
    ~PngDecoder() override {
        if (session_->png != nullptr) {
            png_destroy_read_struct(&session_->png, session_->info != nullptr ? &session_->info : nullptr, nullptr);
        }
    }

    Result<void> read_info(std::span<const std::uint8_t> bytes, CodecMemory& memory) {
        PngSession& s = *session_;
        s.data = bytes.data();
        s.size = bytes.size();
        s.png =
            png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, fail, warn, &memory, allocate_counted, release_counted);
        if (s.png != nullptr) {
            s.info = png_create_info_struct(s.png);
        }
        if (s.png == nullptr || s.info == nullptr) {
            return std::unexpected(std::string("Décodeur PNG indisponible"));
        }
        if (!read_info_stage(s)) {
            return failure();
        }
        return {};
    }

    ImageSize size() const override {
        return {png_get_image_width(session_->png, session_->info),
                png_get_image_height(session_->png, session_->info)};
    }

    std::uint64_t decoded_bytes() const override {
        return std::uint64_t{png_get_rowbytes(session_->png, session_->info)} * size().height;
    }

    // Only an eXIf chunk before the image data is seen: the pixels are decoded without reading on
    // to the chunks that follow them.
    Result<std::optional<std::span<const std::uint8_t>>> orientation_block() override {
        png_uint_32 length = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(session_->png, session_->info, &length, &exif) == 0 || exif == nullptr) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(exif, length);
    }

    Result<std::optional<std::span<const std::uint8_t>>> icc_profile() override {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(session_->png, session_->info, &name, &compression, &profile, &length) == 0) {
            if (session_->profile_warning[0] != '\0') {
                return std::unexpected(std::string(session_->profile_warning));
            }
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(profile, length);
    }

    Result<DecodedPixels> decode() override {
        const ImageSize sides = size();
        const png_byte depth = png_get_bit_depth(session_->png, session_->info);
        DecodedPixels pixels{sides.width,
                             sides.height,
                             layout_of(png_get_color_type(session_->png, session_->info)),
                             static_cast<std::uint8_t>(depth == 16 ? 16 : 8),
                             {},
                             {}};
        const std::size_t row_bytes = png_get_rowbytes(session_->png, session_->info);
        const bool allocated = depth == 16 ? try_resize(pixels.samples16, row_bytes / 2 * sides.height)
                                           : try_resize(pixels.samples8, row_bytes * sides.height);
        if (!allocated) {
            return std::unexpected(std::string(kOutOfMemory));
        }
        unsigned char* base =
            depth == 16 ? reinterpret_cast<unsigned char*>(pixels.samples16.data()) : pixels.samples8.data();
        std::vector<png_bytep> rows(sides.height);
        for (std::size_t y = 0; y < rows.size(); ++y) {
            rows[y] = base + y * row_bytes;
        }
        if (!read_image_stage(*session_, rows.data())) {
            return failure();
        }
        return pixels;
    }

private:
    std::unexpected<std::string> failure() const { return std::unexpected(std::string(session_->message)); }

    std::unique_ptr<PngSession> session_;
};

}  // namespace

Result<std::unique_ptr<PictureDecoder>> open_png(std::span<const std::uint8_t> bytes, CodecMemory& memory) {
    auto decoder = std::make_unique<PngDecoder>();
    ZV_TRY(decoder->read_info(bytes, memory));
    return decoder;
}

}  // namespace zv::imaging::codec
