// TIFF through libtiff, reading from the borrowed bytes. Grey and RGB pictures of 8 or 16 bits per sample are read as
// they are stored; every other layout (palette, YCbCr, CMYK, fewer bits, separate planes) goes through libtiff's own
// conversion to 8-bit RGBA.

#include "imaging/allocation.hpp"
#include "imaging/decoders.hpp"
#include "text/failure.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace zv::imaging::codec {

namespace {

constexpr std::size_t kTiffMessageBytes = 512;

constexpr std::string_view kUnreadableStrip = "Bande TIFF illisible";
constexpr std::string_view kUnreadableTile = "Tuile TIFF illisible";

// What libtiff's hooks reach through the client handle: the bytes and the first error reported.
struct TiffSource {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    char message[kTiffMessageBytes]{};
};

TiffSource& source_of(thandle_t handle) { return *static_cast<TiffSource*>(handle); }

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t length) {
    TiffSource& source = source_of(handle);
    if (length < 0 || source.position >= source.size) {
        return 0;
    }
    const std::uint64_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), source.size - source.position);
    std::memcpy(out, source.data + source.position, static_cast<std::size_t>(count));
    source.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    TiffSource& source = source_of(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = source.position;
    } else if (whence == SEEK_END) {
        base = source.size;
    }
    // Any position is allowed (reads past the end give nothing); only overflow is refused.
    if (offset > UINT64_MAX - base) {
        return static_cast<toff_t>(-1);
    }
    source.position = base + offset;
    return source.position;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return source_of(handle).size; }

// The bytes are never handed to libtiff as a mapping: it reads copies, so the caller's buffer stays
// untouched whatever libtiff does, and a read past the end is reported plainly.
int map_proc(thandle_t, void**, toff_t*) { return 0; }

void unmap_proc(thandle_t, void*, toff_t) {}

// libtiff hands over a printf format and its arguments; the attribute lets the compiler check that.
__attribute__((format(printf, 4, 0))) int keep_first_error(TIFF*, void* user_data, const char*, const char* format,
                                                           va_list arguments) {
    TiffSource& source = *static_cast<TiffSource*>(user_data);
    if (source.message[0] == '\0') {
        std::vsnprintf(source.message, sizeof source.message, format, arguments);
    }
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

// libtiff's conversion state, released whatever happens.
class RgbaReader {
public:
    RgbaReader() = default;
    RgbaReader(const RgbaReader&) = delete;
    RgbaReader& operator=(const RgbaReader&) = delete;
    ~RgbaReader() {
        if (begun_) {
            TIFFRGBAImageEnd(&image_);
        }
    }
    // Told to stop at the first strip or tile it cannot read: otherwise libtiff goes on and leaves
    // the raster's pixels of that part as they were, and a picture missing most of its data would
    // pass for a whole one.
    bool begin(TIFF* tiff, char (&message)[1024]) {
        constexpr int stop_on_error = 1;
        begun_ = TIFFRGBAImageBegin(&image_, tiff, stop_on_error, message) != 0;
        return begun_;
    }
    TIFFRGBAImage& image() noexcept { return image_; }

private:
    TIFFRGBAImage image_{};
    bool begun_ = false;
};

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t extra_count = 0;
    bool associated_alpha = false;

    bool grey() const { return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE; }
    // Grey or RGB samples of 8 or 16 bits, interleaved, with at most an alpha after the colour.
    bool read_as_stored() const {
        const unsigned colour = grey() ? 1u : photometric == PHOTOMETRIC_RGB ? 3u : 0u;
        return colour != 0 && sample_format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16) &&
               (planar == PLANARCONFIG_CONTIG || samples == 1) &&
               ((samples == colour && extra_count == 0) || (samples == colour + 1 && extra_count == 1));
    }
    SampleLayout sample_layout() const {
        const bool alpha = extra_count > 0;
        if (grey()) {
            return alpha ? SampleLayout::grey_alpha : SampleLayout::grey;
        }
        return alpha ? SampleLayout::rgba : SampleLayout::rgb;
    }
};

Layout read_layout(TIFF* tiff) {
    Layout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sample_format);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) == 0) {
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    std::uint16_t* extra_types = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &layout.extra_count, &extra_types) != 0 && layout.extra_count > 0 &&
        extra_types != nullptr) {
        layout.associated_alpha = extra_types[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return layout;
}

// Colour stored already multiplied by its opacity is divided by it again, so that the flattening
// onto white mixes the true colour.
template <class Sample>
void unpremultiply(std::vector<Sample>& samples, unsigned channels, std::uint32_t maximum) {
    for (std::size_t i = 0; i + channels <= samples.size(); i += channels) {
        const std::uint32_t alpha = samples[i + channels - 1];
        if (alpha == 0 || alpha == maximum) {
            continue;
        }
        for (std::size_t c = 0; c + 1 < channels; ++c) {
            const std::uint32_t value = (samples[i + c] * maximum + alpha / 2) / alpha;
            samples[i + c] = static_cast<Sample>(std::min(value, maximum));
        }
    }
}

template <class Sample>
void invert_grey(std::vector<Sample>& samples, unsigned channels, std::uint32_t maximum) {
    for (std::size_t i = 0; i < samples.size(); i += channels) {
        samples[i] = static_cast<Sample>(maximum - samples[i]);
    }
}

class TiffDecoder final : public PictureDecoder {
public:
    explicit TiffDecoder(std::span<const std::uint8_t> bytes) : source_(std::make_unique<TiffSource>()), bytes_(bytes) {
        source_->data = bytes.data();
        source_->size = bytes.size();
    }

    Result<void> open() {
        const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
        if (!options) {
            return std::unexpected(std::string("Décodeur TIFF indisponible"));
        }
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxAllocation));
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_first_error, source_.get());
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
        tiff_.reset(TIFFClientOpenExt("image", "rm", source_.get(), read_proc, write_proc, seek_proc, close_proc,
                                      size_proc, map_proc, unmap_proc, options.get()));
        if (!tiff_) {
            return failure("Fichier TIFF illisible");
        }
        layout_ = read_layout(tiff_.get());
        if (layout_.width > kMaxSide || layout_.height > kMaxSide) {
            return std::unexpected(std::string(kSideLimitRefusal));
        }
        return {};
    }

    ImageSize size() const override { return {layout_.width, layout_.height}; }

    // The stored samples, each rounded up to whole bytes, whichever way they are then read.
    std::uint64_t decoded_bytes() const override {
        const std::uint64_t per_pixel = std::uint64_t{layout_.samples} * ((layout_.bits + 7u) / 8u);
        return std::uint64_t{layout_.width} * layout_.height * per_pixel;
    }

    // The packed raster of a picture read through libtiff's RGBA path, or one tile's buffer.
    std::uint64_t working_bytes() const override {
        if (!layout_.read_as_stored()) {
            return std::uint64_t{layout_.width} * layout_.height * sizeof(std::uint32_t);
        }
        return TIFFIsTiled(tiff_.get()) != 0 ? TIFFTileSize64(tiff_.get()) : 0;
    }

    // The file is itself the structure in which the orientation is recorded.
    Result<std::optional<std::span<const std::uint8_t>>> orientation_block() override { return bytes_; }

    Result<std::optional<std::span<const std::uint8_t>>> icc_profile() override {
        std::uint32_t length = 0;
        void* data = nullptr;
        if (TIFFGetField(tiff_.get(), TIFFTAG_ICCPROFILE, &length, &data) == 0 || data == nullptr) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), length);
    }

    Result<DecodedPixels> decode() override {
        source_->message[0] = '\0';
        ZV_TRY(require_bytes_for_every_piece());
        return layout_.read_as_stored() ? decode_as_stored() : decode_through_rgba();
    }

private:
    std::unexpected<std::string> failure(std::string_view fallback) const {
        return std::unexpected(
            std::string(source_->message[0] != '\0' ? std::string_view(source_->message) : fallback));
    }

    Result<DecodedPixels> decode_as_stored() {
        DecodedPixels pixels{
            layout_.width, layout_.height, layout_.sample_layout(), static_cast<std::uint8_t>(layout_.bits), {}, {}};
        const auto bytes = static_cast<std::size_t>(decoded_bytes());
        const bool allocated =
            layout_.bits == 16 ? try_resize(pixels.samples16, bytes / 2) : try_resize(pixels.samples8, bytes);
        if (!allocated) {
            return std::unexpected(std::string(kOutOfMemory));
        }
        unsigned char* out =
            layout_.bits == 16 ? reinterpret_cast<unsigned char*>(pixels.samples16.data()) : pixels.samples8.data();
        ZV_TRY(TIFFIsTiled(tiff_.get()) != 0 ? read_tiles(out) : read_strips(out));
        const unsigned channels = pixels.channels();
        if (layout_.bits == 16) {
            adjust(pixels.samples16, channels, 65535);
        } else {
            adjust(pixels.samples8, channels, 255);
        }
        return pixels;
    }

    template <class Sample>
    void adjust(std::vector<Sample>& samples, unsigned channels, std::uint32_t maximum) const {
        if (layout_.photometric == PHOTOMETRIC_MINISWHITE) {
            invert_grey(samples, channels, maximum);
        }
        if (layout_.associated_alpha && layout_.extra_count > 0) {
            unpremultiply(samples, channels, maximum);
        }
    }

    // A strip or tile given no bytes holds none of its pixels; libtiff's colour path passes over one
    // and leaves its part of the picture as it was, so it is refused before anything is read.
    Result<void> require_bytes_for_every_piece() const {
        TIFF* tiff = tiff_.get();
        const bool tiled = TIFFIsTiled(tiff) != 0;
        const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        for (std::uint32_t piece = 0; piece < pieces; ++piece) {
            if (TIFFGetStrileByteCount(tiff, piece) == 0) {
                return std::unexpected(std::string(tiled ? kUnreadableTile : kUnreadableStrip));
            }
        }
        return {};
    }

    std::size_t pixel_bytes() const { return std::size_t{layout_.samples} * (layout_.bits / 8u); }

    Result<void> read_strips(unsigned char* out) {
        const std::size_t row_bytes = pixel_bytes() * layout_.width;
        std::uint32_t rows_per_strip = layout_.height;
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, layout_.height);
        for (std::uint32_t first = 0, strip = 0; first < layout_.height; first += rows_per_strip, ++strip) {
            const std::uint32_t rows = std::min(rows_per_strip, layout_.height - first);
            const auto wanted = static_cast<tmsize_t>(std::size_t{rows} * row_bytes);
            if (TIFFReadEncodedStrip(tiff_.get(), strip, out + std::size_t{first} * row_bytes, wanted) != wanted) {
                return failure(kUnreadableStrip);
            }
        }
        return {};
    }

    Result<void> read_tiles(unsigned char* out) {
        std::uint32_t tile_width = 0;
        std::uint32_t tile_height = 0;
        TIFFGetField(tiff_.get(), TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff_.get(), TIFFTAG_TILELENGTH, &tile_height);
        const std::uint64_t tile_bytes = TIFFTileSize64(tiff_.get());
        if (tile_width == 0 || tile_height == 0 || tile_bytes == 0 ||
            tile_bytes != std::uint64_t{tile_width} * tile_height * pixel_bytes()) {
            return failure("Tuiles TIFF invalides");
        }
        if (tile_bytes > kMaxAllocation) {
            return std::unexpected(std::string("Tuile TIFF au-delà de la mémoire du décodeur"));
        }
        std::vector<unsigned char> tile(static_cast<std::size_t>(tile_bytes));
        const std::size_t row_bytes = pixel_bytes() * layout_.width;
        for (std::uint32_t y = 0; y < layout_.height; y += tile_height) {
            for (std::uint32_t x = 0; x < layout_.width; x += tile_width) {
                const auto wanted = static_cast<tmsize_t>(tile_bytes);
                if (TIFFReadEncodedTile(tiff_.get(), TIFFComputeTile(tiff_.get(), x, y, 0, 0), tile.data(), wanted) !=
                    wanted) {
                    return failure(kUnreadableTile);
                }
                const std::uint32_t rows = std::min(tile_height, layout_.height - y);
                const std::size_t span = std::size_t{std::min(tile_width, layout_.width - x)} * pixel_bytes();
                for (std::uint32_t r = 0; r < rows; ++r) {
                    std::memcpy(out + std::size_t{y + r} * row_bytes + std::size_t{x} * pixel_bytes(),
                                tile.data() + std::size_t{r} * tile_width * pixel_bytes(), span);
                }
            }
        }
        return {};
    }

    Result<DecodedPixels> decode_through_rgba() {
        RgbaReader reader;
        char message[1024] = {};
        if (!reader.begin(tiff_.get(), message)) {
            return std::unexpected(std::string(message));
        }
        TIFFRGBAImage& image = reader.image();
        // The recorded orientation is applied afterwards, for every format alike: libtiff must keep
        // the rows as stored.
        image.req_orientation = ORIENTATION_TOPLEFT;
        image.orientation = ORIENTATION_TOPLEFT;
        std::vector<std::uint32_t> raster;
        if (!try_resize(raster, std::size_t{layout_.width} * layout_.height)) {
            return std::unexpected(std::string(kOutOfMemory));
        }
        // libtiff may report a strip it could not read and still call the whole picture read: any
        // error it reports refuses the picture.
        if (TIFFRGBAImageGet(&image, raster.data(), layout_.width, layout_.height) == 0 ||
            source_->message[0] != '\0') {
            return failure("Image TIFF illisible");
        }
        return unpack_rgba(raster, image.alpha != 0);
    }

    // libtiff's RGBA is always premultiplied; grey pictures stay grey so that a grey profile fits.
    DecodedPixels unpack_rgba(const std::vector<std::uint32_t>& raster, bool alpha) const {
        const bool grey = layout_.grey() && layout_.samples - layout_.extra_count == 1;
        DecodedPixels pixels{layout_.width, layout_.height, SampleLayout::rgb, 8, {}, {}};
        pixels.layout = grey ? (alpha ? SampleLayout::grey_alpha : SampleLayout::grey)
                             : (alpha ? SampleLayout::rgba : SampleLayout::rgb);
        const unsigned channels = pixels.channels();
        pixels.samples8.resize(raster.size() * channels);
        for (std::size_t i = 0; i < raster.size(); ++i) {
            std::uint8_t* out = pixels.samples8.data() + i * channels;
            const std::uint32_t packed = raster[i];
            out[0] = static_cast<std::uint8_t>(TIFFGetR(packed));
            if (!grey) {
                out[1] = static_cast<std::uint8_t>(TIFFGetG(packed));
                out[2] = static_cast<std::uint8_t>(TIFFGetB(packed));
            }
            if (alpha) {
                out[channels - 1] = static_cast<std::uint8_t>(TIFFGetA(packed));
            }
        }
        if (alpha) {
            unpremultiply(pixels.samples8, channels, 255);
        }
        return pixels;
    }

    std::unique_ptr<TiffSource> source_;
    std::span<const std::uint8_t> bytes_;
    std::unique_ptr<TIFF, TiffCloser> tiff_;
    Layout layout_;
};

}  // namespace

Result<std::unique_ptr<PictureDecoder>> open_tiff(std::span<const std::uint8_t> bytes) {
    auto decoder = std::make_unique<TiffDecoder>(bytes);
    ZV_TRY(decoder->open());
    return decoder;
}

}  // namespace zv::imaging::codec
