/*
 * Builds encoded pictures and related byte blocks in memory for the imaging tests. JPEGs go
 * through libjpeg via `MemoryJpeg`, PNGs through libpng with a write callback that appends to a
 * vector, and TIFFs through libtiff into a scratch file that is then read back. ICC profiles are
 * made with Little CMS or assembled byte by byte. Hand-written helpers produce EXIF orientation
 * blocks, raw PNG chunks, and PNG and ICC inputs whose declared sizes go far beyond the bytes
 * actually present.
 */
#include "imaging/picture_fixtures.hpp"

#include "support/temp_dir.hpp"

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace zv::imaging::test {

namespace {

// Writes the two bytes of `value` in the chosen order, for example 0x0112 as 01 12 big-endian or
// 12 01 little-endian.
void put16(Bytes& out, std::uint16_t value, bool big_endian) {
    if (big_endian) {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    } else {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

// Splits the value into halves and writes the high half first only for big-endian; each half uses
// the same byte order, so 0x00010002 becomes 00 01 00 02 big-endian and 02 00 01 00 little-endian.
void put32(Bytes& out, std::uint32_t value, bool big_endian) {
    put16(out, static_cast<std::uint16_t>(big_endian ? value >> 16 : value & 0xFFFF), big_endian);
    put16(out, static_cast<std::uint16_t>(big_endian ? value & 0xFFFF : value >> 16), big_endian);
}

void put_big_endian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// libpng's write callback: the I/O pointer is the `Bytes` that `make_png` passed to
// `png_set_write_fn`, and each block libpng emits is appended to it.
void append_to(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

void flush_nothing(png_structp) {}

// A JPEG compressor writing into memory, set up for the given sides and samples with the library's
// defaults. Between construction and write_rows, a caller may change the settings, start the
// compression and write markers; write_rows finishes the file.
class MemoryJpeg {
public:
    // The error manager is attached before `jpeg_create_compress`, and the colour space is set
    // before `jpeg_set_defaults`, because libjpeg derives the default settings from
    // `in_color_space`. One component means grey, four means CMYK, and any other count is treated
    // as RGB.
    MemoryJpeg(std::uint32_t width, std::uint32_t height, int components) {
        cinfo_.err = jpeg_std_error(&errors_);
        jpeg_create_compress(&cinfo_);
        jpeg_mem_dest(&cinfo_, &buffer_, &size_);
        cinfo_.image_width = width;
        cinfo_.image_height = height;
        cinfo_.input_components = components;
        cinfo_.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&cinfo_);
    }
    // `jpeg_mem_dest` allocated the output buffer with malloc, so it is released with `free` after
    // the compressor is destroyed.
    ~MemoryJpeg() {
        jpeg_destroy_compress(&cinfo_);
        std::free(buffer_);
    }
    // Copying is deleted because `cinfo_` keeps pointers into this object: to `errors_`, and to
    // `buffer_` and `size_` for the memory destination.
    MemoryJpeg(const MemoryJpeg&) = delete;
    MemoryJpeg& operator=(const MemoryJpeg&) = delete;

    jpeg_compress_struct* info() { return &cinfo_; }

    // Writes every row, from the top, as `row_at(y)` gives it, and the end of the file.
    Bytes write_rows(const std::function<const std::uint8_t*(JDIMENSION)>& row_at) {
        // libjpeg advances `next_scanline` by one per written row, so this loop hands over each
        // row exactly once, from the top down. The `const_cast` is needed only because `JSAMPROW`
        // is not const.
        while (cinfo_.next_scanline < cinfo_.image_height) {
            JSAMPROW row = const_cast<std::uint8_t*>(row_at(cinfo_.next_scanline));
            jpeg_write_scanlines(&cinfo_, &row, 1);
        }
        jpeg_finish_compress(&cinfo_);
        // `buffer_` and `size_` hold the finished file only after `jpeg_finish_compress` has
        // flushed the destination.
        return Bytes(buffer_, buffer_ + size_);
    }

private:
    jpeg_compress_struct cinfo_{};
    jpeg_error_mgr errors_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

// Calls the library twice: first with no buffer to learn the size, then to fill a buffer of that
// size. The profile is closed here, so the caller must not use it again.
Bytes save_profile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace

// Lays out a minimal TIFF-style block: a byte-order mark, the value 42, and a first directory at
// offset 8, right after this 8-byte header. The directory holds one Orientation entry whose single
// SHORT value sits inline, padded with two zero bytes, then a next-directory offset of 0, for 26
// bytes in all.
Bytes exif_orientation_block(std::uint16_t orientation, bool big_endian) {
    Bytes block;
    block.push_back(big_endian ? 'M' : 'I');
    block.push_back(big_endian ? 'M' : 'I');
    put16(block, 42, big_endian);
    put32(block, 8, big_endian);
    put16(block, 1, big_endian);            // one entry
    put16(block, 0x0112, big_endian);       // Orientation
    put16(block, 3, big_endian);            // SHORT
    put32(block, 1, big_endian);            // one value
    put16(block, orientation, big_endian);  // inline value
    put16(block, 0, big_endian);
    put32(block, 0, big_endian);  // no next directory
    return block;
}

RgbImage solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The byte count is computed in `std::size_t`, starting from `std::size_t{width}`, so width ×
    // height × 3 cannot wrap in 32 bits for large sides.
    RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        picture.rgb[i] = r;
        picture.rgb[i + 1] = g;
        picture.rgb[i + 2] = b;
    }
    return picture;
}

Bytes make_jpeg(const JpegFixture& fixture) {
    MemoryJpeg jpeg(fixture.width, fixture.height, fixture.components);
    // The quality call passes TRUE to force baseline quantisation tables.
    jpeg_set_quality(jpeg.info(), fixture.quality, TRUE);
    // Compression is started before the markers are written, because libjpeg accepts extra markers
    // only after the start and before the first scanline.
    jpeg_start_compress(jpeg.info(), TRUE);
    if (fixture.exif) {
        // The Exif payload is prefixed with the six-byte "Exif\0\0" identifier that APP1 Exif
        // segments carry.
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), fixture.exif->begin(), fixture.exif->end());
        jpeg_write_marker(jpeg.info(), JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (fixture.icc) {
        jpeg_write_icc_profile(jpeg.info(), fixture.icc->data(), static_cast<unsigned>(fixture.icc->size()));
    }
    // Each row holds `width × components` samples, so row y begins at y × stride in
    // `fixture.samples`.
    const std::size_t stride = std::size_t{fixture.width} * static_cast<std::size_t>(fixture.components);
    return jpeg.write_rows([&](JDIMENSION y) { return fixture.samples.data() + y * stride; });
}

Bytes make_jpeg(const RgbImage& picture, int quality) {
    return make_jpeg({.width = picture.width, .height = picture.height, .samples = picture.rgb, .quality = quality});
}

// Makes a progressive grey JPEG filled with the pattern (37x + 11y) mod 256. With `bit_by_bit` it
// uses its own scan script: one DC scan, then, for each of the 63 AC bands, a first scan at bit 10
// followed by ten refinement scans, each lowering the bit by one. That is 1 + 63 × 11 = 694 scans.
Bytes make_progressive_jpeg(std::uint32_t width, std::uint32_t height, bool bit_by_bit) {
    MemoryJpeg jpeg(width, height, 1);
    std::vector<jpeg_scan_info> scans;
    if (bit_by_bit) {
        const auto scan = [&](int first, int last, int high, int low) {
            jpeg_scan_info info{};
            info.comps_in_scan = 1;
            info.Ss = first;
            info.Se = last;
            info.Ah = high;
            info.Al = low;
            scans.push_back(info);
        };
        scan(0, 0, 0, 0);
        for (int band = 1; band < 64; ++band) {
            scan(band, band, 0, 10);
            for (int bit = 10; bit > 0; --bit) {
                scan(band, band, bit, bit - 1);
            }
        }
        // `scans` lives until this function returns, which is after `write_rows` has finished
        // compressing, so the script pointer stays valid for as long as libjpeg reads it.
        jpeg.info()->scan_info = scans.data();
        jpeg.info()->num_scans = static_cast<int>(scans.size());
    } else {
        jpeg_simple_progression(jpeg.info());
    }
    jpeg_start_compress(jpeg.info(), TRUE);
    Bytes row(width);
    // A single row buffer is refilled for each y before its pointer is handed to libjpeg.
    return jpeg.write_rows([&](JDIMENSION y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
        }
        return row.data();
    });
}

Bytes make_png(const PngFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to, flush_nothing);
    // Level 1 is the lowest zlib level that still compresses.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bit_depth, fixture.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (fixture.exif) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(fixture.exif->size()),
                       const_cast<png_bytep>(fixture.exif->data()));
    }
    if (fixture.icc) {
        png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE, fixture.icc->data(),
                     static_cast<png_uint_32>(fixture.icc->size()));
    }
    png_write_info(png, info);
    // The samples per row are derived from the total count and the height, for example 2 × 3 = 6
    // for an RGB picture two pixels wide.
    const std::size_t per_row = fixture.samples.size() / fixture.height;
    Bytes row;
    for (std::uint32_t y = 0; y < fixture.height; ++y) {
        row.clear();
        for (std::size_t i = 0; i < per_row; ++i) {
            const std::uint16_t value = fixture.samples[y * per_row + i];
            // 16-bit samples are stored most significant byte first, as PNG requires; otherwise
            // each value is truncated to one byte.
            if (fixture.bit_depth == 16) {
                put16(row, value, true);
            } else {
                row.push_back(static_cast<std::uint8_t>(value));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes make_png(const RgbImage& picture) {
    return make_png({.width = picture.width,
                     .height = picture.height,
                     .samples = std::vector<std::uint16_t>(picture.rgb.begin(), picture.rgb.end())});
}

// libtiff writes to a path, so the file goes into a scratch directory and is read back after
// `TIFFClose`. In the open mode, `b` or `l` picks the byte order and `8` asks for BigTIFF.
Bytes make_tiff(const TiffFixture& fixture) {
    const zv::test::TempDir scratch;
    const auto path = scratch / "fixture.tif";
    std::string mode = "w";
    mode += fixture.big_endian ? "b" : "l";
    if (fixture.big_tiff) {
        mode += "8";
    }
    TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
    if (tiff == nullptr) {
        throw std::runtime_error("TIFFOpen failed");
    }
    // Only widths of one or two bytes per sample are handled: 16-bit values are copied in the
    // host's byte order, and any other width keeps just the low byte.
    const std::size_t bytes_per_sample = fixture.bits / 8u;
    const std::size_t pixel_bytes = bytes_per_sample * fixture.samples_per_pixel;
    Bytes packed(fixture.samples.size() * bytes_per_sample);
    for (std::size_t i = 0; i < fixture.samples.size(); ++i) {
        if (bytes_per_sample == 2) {
            std::memcpy(packed.data() + i * 2, &fixture.samples[i], 2);
        } else {
            packed[i] = static_cast<std::uint8_t>(fixture.samples[i]);
        }
    }
    // Every page repeats all of the tags and ends with `TIFFWriteDirectory`, so each page becomes
    // a complete directory of its own.
    for (int page = 0; page < fixture.pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, fixture.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, fixture.height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, fixture.samples_per_pixel);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fixture.bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fixture.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        if (fixture.alpha) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (fixture.orientation) {
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, *fixture.orientation);
        }
        if (fixture.icc) {
            TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(fixture.icc->size()),
                         fixture.icc->data());
        }
        const std::size_t row_bytes = pixel_bytes * fixture.width;
        if (fixture.tiled) {
            constexpr std::uint32_t tile = 16;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
            // Each tile is a 16 × 16 block, cleared to zero before filling, so the parts of edge
            // tiles that lie beyond the picture stay zero.
            Bytes buffer(tile * tile * pixel_bytes);
            for (std::uint32_t y = 0; y < fixture.height; y += tile) {
                for (std::uint32_t x = 0; x < fixture.width; x += tile) {
                    std::fill(buffer.begin(), buffer.end(), 0);
                    for (std::uint32_t r = 0; r < tile && y + r < fixture.height; ++r) {
                        // At the right edge, only the columns that remain are copied; for a width
                        // of 20, the second tile column copies 4.
                        const std::size_t columns = std::min(tile, fixture.width - x);
                        std::memcpy(buffer.data() + r * tile * pixel_bytes,
                                    packed.data() + (y + r) * row_bytes + x * pixel_bytes, columns * pixel_bytes);
                    }
                    TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, 0), buffer.data(),
                                         static_cast<tmsize_t>(buffer.size()));
                }
            }
        } else {
            // A single strip holds every row, so the whole packed buffer is written in one call.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, fixture.height);
            TIFFWriteEncodedStrip(tiff, 0, packed.data(), static_cast<tmsize_t>(packed.size()));
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    const std::string content = zv::test::read_file(path);
    return Bytes(content.begin(), content.end());
}

Bytes grey_profile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return save_profile(profile);
}

Bytes srgb_profile() { return save_profile(cmsCreate_sRGBProfile()); }

Bytes lab_profile() { return save_profile(cmsCreateLab4Profile(nullptr)); }

// Creates only a profile header: output device class, CMYK data and a Lab connection space, with
// no tags added.
Bytes cmyk_profile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    return save_profile(profile);
}

// Writes the length, then the type and data, then a zlib CRC-32 over the type and data only,
// leaving out the length, as the PNG format specifies.
void put_png_chunk(Bytes& out, std::string_view type, const Bytes& data) {
    put_big_endian32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_big_endian32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

Bytes png_start() {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // An IHDR for a 1 × 1 picture with bit depth 8, colour type 2 (RGB), and default compression,
    // filter and interlace.
    put_png_chunk(out, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    return out;
}

Bytes png_claiming_two_gib(std::string_view chunk_type) {
    Bytes out = png_start();
    // Declares a chunk length of 0x7FFFFFFF, the largest length PNG permits, yet only the type and
    // a 10-byte "Comment" keyword with three NULs follow, with no further data and no CRC.
    put_big_endian32(out, 0x7FFF'FFFF);
    out.insert(out.end(), chunk_type.begin(), chunk_type.end());
    const std::string_view keyword("Comment\0\0\0", 10);
    out.insert(out.end(), keyword.begin(), keyword.end());
    return out;
}

Bytes profile_claiming_a_table(std::uint8_t grid, std::uint8_t outputs) {
    // Builds an `mft2` tag header: reserved bytes, 3 inputs, `outputs` channels and `grid` points
    // per side. Next come a 3 × 3 identity matrix, in which 1 << 16 stands for 1.0, curve counts
    // of 2 entries each, and 64 zero bytes. A grid of g points would need g³ × outputs 16-bit
    // table entries beyond the curves.
    Bytes tag = {'m', 'f', 't', '2', 0, 0, 0, 0, 3, outputs, grid, 0};
    for (const std::uint32_t diagonal : {1u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 1u}) {
        put_big_endian32(tag, diagonal << 16);
    }
    tag.insert(tag.end(), {0, 2, 0, 2});  // two entries in each input and output curve
    tag.resize(tag.size() + 64, 0);
    // The tag starts after the 128-byte header, the 4-byte tag count and one 12-byte tag-table
    // entry: 144.
    constexpr std::uint32_t tag_at = 128 + 4 + 12;
    Bytes profile;
    put_big_endian32(profile, tag_at + static_cast<std::uint32_t>(tag.size()));
    // The header fields in order: the CMM type, the version, the `mntr` device class, `RGB ` data
    // and the `XYZ ` connection space; only the first four bytes of each literal are copied.
    for (const std::string_view field : {"lcms", "\x04\x20\0\0", "mntr", "RGB ", "XYZ "}) {
        profile.insert(profile.end(), field.begin(), field.begin() + 4);
    }
    profile.resize(36, 0);  // creation date
    profile.insert(profile.end(), {'a', 'c', 's', 'p'});
    profile.resize(68, 0);  // platform, flags, maker, model, attributes, intent
    // The three values labelled d50 go into the header's illuminant field at offset 68, each
    // written big-endian.
    for (const std::uint32_t d50 : {63190u, 65536u, 54061u}) {
        put_big_endian32(profile, d50);
    }
    profile.resize(128, 0);
    // The tag table: one entry, A2B0, with its offset and its size.
    put_big_endian32(profile, 1);
    profile.insert(profile.end(), {'A', '2', 'B', '0'});
    put_big_endian32(profile, tag_at);
    put_big_endian32(profile, static_cast<std::uint32_t>(tag.size()));
    profile.insert(profile.end(), tag.begin(), tag.end());
    return profile;
}

std::string as_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace zv::imaging::test
