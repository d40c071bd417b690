/*
 * Exercises the qualified-image decoder end to end: recognition by leading bytes, the byte, pixel
 * and decoded-size budgets, codec error texts, TIFF directory checks, EXIF orientation, rounding
 * of samples, flattening of alpha on white, ICC profile conversion, file reading and reuse of
 * pixel memory. Inputs come from the shared picture fixtures or are built here, with a minimal
 * TIFF directory writer and a PNG chunk writer using zlib's CRC, so malformed headers can be
 * placed at exact offsets. Most checks go through error_of, so each refusal is compared as a
 * string with a named constant or with the codec's own message. The kept-memory checks require
 * that a buffer handed back with give_back serves the next decode without changing its result.
 */
#include "imaging/decode.hpp"

#include "core/path_guard.hpp"
#include "imaging/colour.hpp"
#include "imaging/decoders.hpp"
#include "imaging/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace zv::imaging {
namespace {

using test::Bytes;

// Shorthand for the overload without kept pixel memory, so each decode here starts from newly
// allocated buffers.
std::expected<RgbImage, std::string> decode(std::span<const std::uint8_t> bytes) {
    return decode_qualified_image(bytes);
}

// Folds any outcome into one string: the error text on refusal, or the fixed marker "(décodé)" on
// success. A test can then compare any outcome with EXPECT_EQ, and an unexpected success shows up
// as a mismatch rather than a call to error() on a value.
std::string error_of(std::span<const std::uint8_t> bytes) {
    const auto decoded = decode(bytes);
    return decoded ? std::string("(décodé)") : decoded.error();
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes the low byte, then the next one; bits above the sixteenth are lost, so 0x12345 would be
// written as 0x2345.
void put16le(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Little-endian 32 bits as two 16-bit halves, low half first: 0x00000100 becomes 00 01 00 00.
void put32le(Bytes& out, std::uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// A little-endian TIFF made by hand: its first directory at offset 8 holds the given entries (tag,
// type, value), followed by `next` as the next-directory offset, then `tail` bytes of padding.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    // Written inside the entry: a SHORT fills the first two bytes of the four-byte field and
    // leaves the rest zero, so a SHORT value above 0xFFFF keeps only its low 16 bits.
    std::uint32_t value;
};
Bytes hand_made_tiff(const std::vector<Entry>& entries, std::uint32_t next = 0, std::size_t tail = 0) {
    // Byte-order mark II (little-endian), then 42, the classic TIFF version number.
    Bytes out = {'I', 'I', 42, 0};
    // The first directory sits right after the 8-byte header. A directory of n entries spans 2 +
    // 12n bytes from offset 8, and the next-directory field follows it: with nine entries that
    // field is at 118, and the file is 122 bytes before the tail.
    put32le(out, 8);
    put16le(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put16le(out, e.tag);
        put16le(out, e.type);
        // The count is 1 for every entry, so each value fits inside its entry and none points
        // elsewhere in the file.
        put32le(out, 1);
        if (e.type == 3) {
            put16le(out, e.value);
            put16le(out, 0);
        } else {
            put32le(out, e.value);
        }
    }
    // Zero ends the chain of directories; any other value names a further directory, which the
    // multipage checks look for.
    put32le(out, next);
    // A check that puts its strip right after the directory sizes the tail to hold the whole
    // strip; zero fills it.
    out.resize(out.size() + tail, 0);
    return out;
}

// One 8-bit, uncompressed, black-is-zero grey strip holding every row, in ascending tag order:
// width 256, height 257, bits 258, compression 259, photometric 262, strip offset 273, samples per
// pixel 277, rows per strip 278, strip byte count 279. Callers replace entries by index ([2] bits,
// [4] photometric, [6] samples, [7] rows per strip, [8] byte count), so reordering this list
// changes what they alter.
std::vector<Entry> grey_strip_entries(std::uint32_t width, std::uint32_t height, std::uint32_t strip_offset) {
    return {{256, 4, width}, {257, 4, height}, {258, 3, 8},
            {259, 3, 1},     {262, 3, 1},      {273, 4, strip_offset},
            {277, 3, 1},     {278, 4, height}, {279, 4, width * height}};
}

// Length as four big-endian bytes, then type and data, then a CRC-32 over type and data but not
// the length, as PNG lays out a chunk. A 13-byte IHDR gives 4 + 4 + 13 + 4 = 25 bytes.
Bytes png_chunk(std::string_view type, const Bytes& data) {
    Bytes out;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // zlib's crc32 started from 0 is the checksum PNG chunks carry, so each chunk written here
    // passes a CRC check.
    const auto crc = static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    return out;
}

// A PNG that declares its sides and then breaks off in its first data chunk: only the checks that
// come before any pixel is decoded can answer about it.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
    // The eight-byte PNG signature.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (const std::uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr.push_back(static_cast<std::uint8_t>(side >> shift));
        }
    }
    // After width and height: bit depth 8, colour type 0, then compression, filter and interlace
    // methods all 0, which make the 13 bytes an IHDR holds.
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
    const Bytes header = png_chunk("IHDR", ihdr);
    out.insert(out.end(), header.begin(), header.end());
    // Sixteen bytes of 0x55 do not inflate to the picture's rows, and no IEND follows. Only a
    // refusal decided from IHDR alone can therefore come out as a budget error.
    const Bytes data = png_chunk("IDAT", Bytes(16, 0x55));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A width × height all-black 8-bit grey PNG from the shared fixture, used wherever a valid picture
// is needed.
Bytes grey_png(std::uint32_t width, std::uint32_t height) {
    return test::make_png({.width = width,
                           .height = height,
                           .colour_type = PNG_COLOR_TYPE_GRAY,
                           .samples = std::vector<std::uint16_t>(std::size_t{width} * height, 0)});
}

// ---- formats and budgets ----------------------------------------------------------------------

TEST(DecodeQualifiedImage, DecodesOnlyJpegPngAndClassicTiffRecognisedByTheirFirstBytes) {
    struct Case {
        std::string_view name;
        Bytes bytes;
    };
    // Each case is a container the decoder does not qualify, or too few bytes to be recognised. A
    // JPEG cut after its two start bytes gets the same unqualified-format text, not a codec error,
    // and BigTIFF is refused while classic TIFF is accepted elsewhere.
    const Case cases[] = {
        {"vide", {}},
        {"GIF", text_bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00")},
        {"WebP", text_bytes("RIFF\x1a\x00\x00\x00WEBPVP8 ")},
        {"HEIC", text_bytes(std::string_view("\x00\x00\x00\x18"
                                             "ftypheic\x00\x00\x00\x00",
                                             16))},
        {"BigTIFF", test::make_tiff({.width = 4,
                                     .height = 4,
                                     .samples_per_pixel = 1,
                                     .photometric = 1,
                                     .samples = std::vector<std::uint16_t>(16, 9),
                                     .big_tiff = true})},
        {"JPEG tronqué à sa signature", {0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.bytes), kUnqualifiedFormat) << c.name;
    }
    // A valid grey PNG shows that the refusals come from the format check and not from a decoder
    // that refuses everything.
    const Bytes png = grey_png(2, 2);
    EXPECT_TRUE(decode(png).has_value());
}

TEST(DecodeQualifiedImage, RefusesMoreThan64MiBWhateverTheyHold) {
    Bytes bytes = grey_png(2, 2);
    // Zero padding to one byte over kMaxMediaBytes turns a decodable PNG into a refusal, so the
    // byte count is judged before the contents.
    bytes.resize(kMaxMediaBytes + 1, 0);
    EXPECT_EQ(error_of(bytes), kReadBudgetExceeded);
}

TEST(DecodeQualifiedImage, CountsPixelsBeforeDecodingAny) {
    // 8000 × 4000 = 32,000,000 pixels is the largest picture shown to decode, so the budget admits
    // this count.
    const auto decoded = decode(grey_png(8000, 4000));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->width, 8000u);
    EXPECT_EQ(decoded->height, 4000u);

    // 8001 × 4000 = 32,004,000 and 32,000 × 1,001 = 32,032,000 are just over the budget.
    // png_header_only carries no decodable data, so these refusals can only come from the sides in
    // IHDR.
    EXPECT_EQ(error_of(png_header_only(8001, 4000)), kPixelBudgetExceeded);
    EXPECT_EQ(error_of(png_header_only(32'000, 1'001)), kPixelBudgetExceeded);
    // 32,000,000 pixels pass the count; the broken data then fails in the codec.
    EXPECT_NE(error_of(png_header_only(8000, 4000)), kPixelBudgetExceeded);
}

TEST(DecodeQualifiedImage, RefusesADecodedFormAbove256MiBEvenWithinThePixelBudget) {
    // 8000 × 4000 pixels of five 16-bit samples would take 320,000,000 bytes in the codec's form.
    auto entries = grey_strip_entries(8000, 4000, 8);
    // Bits per sample 16 and samples per pixel 5 give 8000 × 4000 × 5 × 2 = 320,000,000 bytes,
    // above 256 MiB (268,435,456), while the pixel count stays at the admitted 32,000,000.
    entries[2] = {258, 3, 16};
    entries[6] = {277, 3, 5};
    // Photometric 2 replaces grey, so the five samples are not declared as one grey channel.
    entries[4] = {262, 3, 2};
    // The byte count still says width × height and the file ends 64 bytes after the directory, so
    // this refusal is reached without the strip being read.
    EXPECT_EQ(error_of(hand_made_tiff(entries, 0, 64)), kPixelBudgetExceeded);
}

TEST(DecodeQualifiedImage, RefusesASideAboveTheDecoderLimitWithTheCodecsText) {
    // One row of 40,000 pixels is far inside the pixel budget but over the side limit. PNG
    // surfaces libpng's own text, while the JPEG and TIFF paths share the codec's side-limit
    // constant.
    const Bytes png = test::make_png({.width = 40'000,
                                      .height = 1,
                                      .colour_type = PNG_COLOR_TYPE_GRAY,
                                      .samples = std::vector<std::uint16_t>(40'000, 0)});
    EXPECT_EQ(error_of(png), "Invalid IHDR data");

    const Bytes jpeg = test::make_jpeg({.width = 40'000, .height = 1, .components = 1, .samples = Bytes(40'000, 0)});
    EXPECT_EQ(error_of(jpeg), codec::kSideLimitRefusal);

    const Bytes tiff = test::make_tiff(
        {1, 40'000, 1, 8, 1, false, std::vector<std::uint16_t>(40'000, 0), {}, {}, 1, false, false, false});
    EXPECT_EQ(error_of(tiff), codec::kSideLimitRefusal);
}

TEST(DecodeQualifiedImage, RefusesATruncatedFileWithTheCodecsText) {
    // Bytes from i × 7919 mod 251 resist compression, so the encoded file stays large and cutting
    // it in half lands inside the pixel stream.
    RgbImage noise = test::solid_picture(64, 64, 0, 0, 0);
    for (std::size_t i = 0; i < noise.rgb.size(); ++i) {
        noise.rgb[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    }
    Bytes jpeg = test::make_jpeg(noise, 90);
    jpeg.resize(jpeg.size() / 2);
    // The JPEG refusal carries libjpeg's own wording of a premature end; the PNG one uses the
    // decoder's French text.
    EXPECT_EQ(error_of(jpeg), "Premature end of JPEG file");

    Bytes png = test::make_png(noise);
    png.resize(png.size() / 2);
    EXPECT_EQ(error_of(png), "Données PNG tronquées");
}

TEST(DecodeQualifiedImage, DecodesAProgressiveJpegButNotOneOfHundredsOfScans) {
    // false gives an ordinary progressive JPEG that decodes; true gives one with more scans than
    // the 500 the refusal names.
    const auto usual = decode(test::make_progressive_jpeg(64, 64, false));
    ASSERT_TRUE(usual.has_value()) << usual.error();
    EXPECT_EQ(usual->width, 64u);
    EXPECT_EQ(error_of(test::make_progressive_jpeg(64, 64, true)), "JPEG progressif refusé : plus de 500 passes");
}

// ---- TIFF layout ------------------------------------------------------------------------------

TEST(CheckTiffHeader, FindsOneDirectoryInsideTheBytesAndNoSecondPage) {
    // A valid one-page, one-pixel file with four bytes of tail: 122 + 4 = 126 bytes, directory at
    // offset 8.
    const Bytes single = hand_made_tiff(grey_strip_entries(1, 1, 8), 0, 4);
    Bytes beyond = single;
    // The low byte of the first-directory offset becomes 0xF0, which is 240, beyond the 126-byte
    // file.
    beyond[4] = 0xF0;  // first directory at 0xF0 + ..., past the end
    Bytes cut = single;
    // 30 bytes stop inside the second 12-byte entry (entries start at offset 10), so the entry
    // count is readable but the directory is not whole.
    cut.resize(30);  // inside the first directory
    // The next-directory offset 8 points back at the first directory, and the check calls that a
    // second page.
    const Bytes second_page = hand_made_tiff(grey_strip_entries(1, 1, 8), 8, 4);
    Bytes huge_offset = single;
    // Offset 0xFFFFFFFF: in 32-bit arithmetic, adding even the two-byte count to it wraps to a
    // small number. The case expects kTiffInvalidIfd rather than a truncation.
    huge_offset[4] = huge_offset[5] = huge_offset[6] = huge_offset[7] = 0xFF;  // 32-bit offset near 4 GiB

    struct Case {
        std::string_view name;
        Bytes bytes;
        std::string_view expected;
    };
    const Case cases[] = {
        {"moins de 8 octets", {'I', 'I', 42, 0, 8, 0}, kTiffHeaderTruncated},
        {"répertoire au-delà de la fin", beyond, kTiffInvalidIfd},
        {"décalage proche de 4 Gio", huge_offset, kTiffInvalidIfd},
        {"coupé dans le répertoire", cut, kTiffHeaderTruncated},
        {"deuxième page", second_page, kTiffMultipage},
    };
    // Each case goes through check_tiff_header alone and through the full decode; both must give
    // the same text, so the decode passes the header check's refusal on unchanged.
    for (const auto& c : cases) {
        const auto checked = check_tiff_header(c.bytes);
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), c.expected) << c.name;
        EXPECT_EQ(error_of(c.bytes), c.expected) << c.name;
    }
    // The unmodified file passes, which ties each refusal to the single change made to it.
    EXPECT_TRUE(check_tiff_header(single).has_value());
}

TEST(DecodeQualifiedImage, RefusesAMultiPageTiffMadeByTheCodec) {
    // A two-page file written by the fixture, not by hand, is refused with the same multipage
    // text.
    const Bytes tiff = test::make_tiff(
        {.width = 2, .height = 2, .samples_per_pixel = 1, .photometric = 1, .samples = {1, 2, 3, 4}, .pages = 2});
    EXPECT_EQ(error_of(tiff), kTiffMultipage);
}

// Whether libtiff gives the samples as they are stored (8-bit grey) or through its colour path
// (one bit a pixel), a strip it cannot read refuses the picture: no pixel stands in for one that
// is not in the file.
TEST(DecodeQualifiedImage, RefusesATiffWhoseDataLiesOutsideTheFileWithTheCodecsText) {
    // Strip offset 100,000 lies far past the 138-byte file (122 + 16 of tail).
    const std::vector<Entry> stored = grey_strip_entries(4, 4, 100'000);
    std::vector<Entry> one_bit = grey_strip_entries(16, 4, 100'000);
    one_bit[2] = {258, 3, 1};
    // Sixteen one-bit pixels a row pack into two bytes, so four rows take 2 × 4 = 8 bytes.
    one_bit[8] = {279, 4, 2 * 4};
    // Rows of one strip each, the first inside the file and the rest nowhere: the file holds one
    // strip offset where the picture needs four.
    std::vector<Entry> strips_missing = grey_strip_entries(16, 4, 8);
    strips_missing[2] = {258, 3, 1};
    // One row per strip means four strips for four rows, but every entry has count 1, so only one
    // offset and one byte count exist.
    strips_missing[7] = {278, 4, 1};
    strips_missing[8] = {279, 4, 2};
    for (const auto& [entries, what] : {std::pair{stored, "8-bit grey"}, std::pair{one_bit, "one bit a pixel"},
                                        std::pair{strips_missing, "strips missing"}}) {
        // Each layout only has to be refused with some text, because libtiff's message differs
        // with the path it takes.
        const std::string error = error_of(hand_made_tiff(entries, 0, 16));
        EXPECT_NE(error, "(décodé)") << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    // For the stored 8-bit layout the text is libtiff's, beginning "Read error".
    EXPECT_TRUE(error_of(hand_made_tiff(stored, 0, 16)).starts_with("Read error"));
}

// Three samples, all colour, and one of them also declared an extra sample: read as stored, the
// picture would be taken for four samples a pixel over a buffer of three (found by the fuzzer).
TEST(DecodeQualifiedImage, AnExtraSampleThatIsNotBesideTheColourIsNeverReadAsAnAlpha) {
    const std::uint32_t width = 8;
    const std::uint32_t height = 6;
    // Tag 338 (extra samples) with value 2 sits beside three samples of photometric 2. The strip
    // at 134 starts right after this ten-entry directory: 8 + 2 + 10 × 12 + 4 = 134.
    const std::vector<Entry> entries = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                        {259, 3, 1},     {262, 3, 2},      {273, 4, 134},
                                        {277, 3, 3},     {278, 4, height}, {279, 4, width * height * 3},
                                        {338, 3, 2}};
    // A tail of 8 × 6 × 3 = 144 bytes holds the whole strip.
    const auto picture = decode(hand_made_tiff(entries, 0, std::size_t{width} * height * 3));
    // Refusal and success are both allowed; a decoded picture must have exactly three bytes a
    // pixel, never a size counted from four samples.
    if (picture) {
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        EXPECT_EQ(picture->rgb.size(), std::size_t{width} * height * 3);
    }
}

// ---- orientation ------------------------------------------------------------------------------

// Six pixels a b c / d e f, each a different red.
RgbImage grid(std::uint32_t width, std::uint32_t height, std::string_view letters) {
    RgbImage picture{width, height, {}};
    for (const char letter : letters) {
        // Red is 40 × the letter's position, so a to f are 40, 80, 120, 160, 200 and 240, and each
        // pixel can be told apart after turning.
        picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>((letter - 'a' + 1) * 40), 0, 0});
    }
    return picture;
}

TEST(DecodeQualifiedImage, TurnsEveryRecordedOrientationUpright) {
    struct Case {
        std::uint16_t orientation;
        std::uint32_t width;
        std::uint32_t height;
        std::string_view upright;
    };
    // Stored: a b c / d e f. Each EXIF orientation names where the stored first row and first
    // column belong when the picture is seen upright.
    const Case cases[] = {
        {1, 3, 2, "abcdef"}, {2, 3, 2, "cbafed"}, {3, 3, 2, "fedcba"}, {4, 3, 2, "defabc"}, {5, 2, 3, "adbecf"},
        {6, 2, 3, "daebfc"}, {7, 2, 3, "fcebda"}, {8, 2, 3, "cfbead"}, {0, 3, 2, "abcdef"}, {9, 3, 2, "abcdef"},
    };
    // Orientation 6 gives 2 × 3 "daebfc", rows d a / e b / f c: the stored left column becomes the
    // top row read from the bottom, which is a quarter turn clockwise. Orientation 8 gives c f / b
    // e / a d, a quarter turn the other way. Orientations 0 and 9 lie outside 1 to 8 and leave the
    // picture as stored.
    const RgbImage stored = grid(3, 2, "abcdef");
    for (const auto& c : cases) {
        const Bytes png = test::make_png({.width = 3,
                                          .height = 2,
                                          .samples = std::vector<std::uint16_t>(stored.rgb.begin(), stored.rgb.end()),
                                          .exif = test::exif_orientation_block(c.orientation, c.orientation % 2 == 0)});
        const auto decoded = decode(png);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, grid(c.width, c.height, c.upright)) << "orientation " << c.orientation;
    }
}

TEST(DecodeQualifiedImage, TurnsAJpegTakenOnItsSideAndABigEndianTiff) {
    // The picture is 64 × 32 and all blue; the left 32 × 32 square is then made red by setting red
    // to 255 and blue to 0.
    RgbImage stored = test::solid_picture(64, 32, 0, 0, 255);
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            stored.rgb[stored.offset(x, y)] = 255;
            stored.rgb[stored.offset(x, y) + 2] = 0;
        }
    }
    const Bytes jpeg =
        test::make_jpeg({.width = 64, .height = 32, .samples = stored.rgb, .exif = test::exif_orientation_block(6)});
    const auto decoded = decode(jpeg);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    ASSERT_EQ(decoded->width, 32u);
    ASSERT_EQ(decoded->height, 64u);
    // Turned a quarter clockwise: the stored left half (red) is on top.
    EXPECT_GT(decoded->rgb[decoded->offset(16, 8)], 200);
    // Point (16, 8) lies in the top half (red) and (16, 56) in the bottom half (blue); a threshold
    // of 200 leaves room for JPEG loss.
    EXPECT_GT(decoded->rgb[decoded->offset(16, 56) + 2], 200);

    const RgbImage letters = grid(3, 2, "abcdef");
    // The same letters in a big-endian TIFF with orientation 8 must give the "cfbead" layout the
    // PNG case gives, so the tag is read in the file's byte order.
    const Bytes tiff = test::make_tiff({.width = 3,
                                        .height = 2,
                                        .samples = std::vector<std::uint16_t>(letters.rgb.begin(), letters.rgb.end()),
                                        .orientation = 8,
                                        .big_endian = true});
    const auto upright = decode(tiff);
    ASSERT_TRUE(upright.has_value()) << upright.error();
    EXPECT_EQ(*upright, grid(2, 3, "cfbead"));
}

TEST(DecodeQualifiedImage, RefusesAnOrientationBlockThatCannotBeRead) {
    const Bytes broken = {'M', 'M', 0, 42, 0, 0, 1, 0};  // first directory at 256, past the end
    const Bytes jpeg = test::make_jpeg({.width = 8, .height = 8, .samples = Bytes(192, 100), .exif = broken});
    // An orientation that cannot be read refuses the picture with the decoder's text; the picture
    // is not left as stored.
    EXPECT_EQ(error_of(jpeg), "Orientation illisible : répertoire EXIF principal hors du bloc");
}

// ---- samples, alpha and profiles --------------------------------------------------------------

TEST(FlattenOnWhite, MixesWithWhiteInLinearLight) {
    struct Case {
        Rgb8 pixel;
        double opacity;
        Rgb8 expected;
    };
    // Black at half opacity gives half of white's linear light, which sRGB encodes as about 187.5,
    // hence 188. Grey 128 is about 0.216 in linear light; mixed half with white that is 0.608,
    // encoded as 205. Opacity 1 keeps the pixel and opacity 0 gives white whatever the colour.
    const Case cases[] = {
        {{0, 0, 0}, 0.0, {255, 255, 255}},       {{0, 0, 0}, 32768 / 65535.0, {188, 188, 188}},
        {{128, 128, 128}, 0.5, {205, 205, 205}}, {{12, 34, 56}, 1.0, {12, 34, 56}},
        {{255, 0, 128}, 0.0, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flatten_on_white(c.pixel, c.opacity), c.expected) << c.opacity;
    }
}

TEST(DecodeQualifiedImage, RoundsSixteenBitSamplesAndFlattensTheirAlpha) {
    const Bytes png = test::make_png({.width = 4,
                                      .height = 1,
                                      .colour_type = PNG_COLOR_TYPE_RGB_ALPHA,
                                      .bit_depth = 16,
                                      .samples = {0x1234, 0x8080, 0xFFFF, 65535,  //
                                                  0, 0, 0, 32768,                 //
                                                  500, 600, 700, 0,               //
                                                  32767, 32768, 0, 65535}});
    const auto decoded = decode(png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // 0x1234 = 4660 scales to 4660 × 255 / 65535 ≈ 18.13 and rounds to 18, and 0x8080 gives 128.
    // 32767 gives 127.498 and rounds to 127, while 32768 gives 127.502 and rounds to 128. Black at
    // alpha 32768 flattens to 188 as in FlattenOnWhite, and alpha 0 gives white.
    EXPECT_EQ(decoded->rgb, (std::vector<std::uint8_t>{18, 128, 255, 188, 188, 188, 255, 255, 255, 127, 128, 0}));
}

TEST(DecodeQualifiedImage, ReadsTiledSixteenBitTiffWithAlphaAndInvertedGrey) {
    std::vector<std::uint16_t> samples;
    for (std::uint32_t i = 0; i < 20 * 18; ++i) {
        // Every pixel is 0x8080, 0xFFFF, 0 with full alpha, except the first, which has alpha 0;
        // so the first flattens to white and the rest read 128, 255, 0.
        samples.insert(samples.end(), {0x8080, 0xFFFF, 0, static_cast<std::uint16_t>(i == 0 ? 0 : 65535)});
    }
    const Bytes tiled = test::make_tiff({.width = 20,
                                         .height = 18,
                                         .samples_per_pixel = 4,
                                         .bits = 16,
                                         .alpha = true,
                                         .samples = samples,
                                         .tiled = true});
    const auto decoded = decode(tiled);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(std::vector<std::uint8_t>(decoded->rgb.begin(), decoded->rgb.begin() + 6),
              (std::vector<std::uint8_t>{255, 255, 255, 128, 255, 0}));
    // The last three bytes show that the final pixel of the tiled layout is read and not left
    // unwritten.
    EXPECT_EQ(std::vector<std::uint8_t>(decoded->rgb.end() - 3, decoded->rgb.end()),
              (std::vector<std::uint8_t>{128, 255, 0}));

    const Bytes white_is_zero =
        test::make_tiff({.width = 2, .height = 1, .samples_per_pixel = 1, .photometric = 0, .samples = {0, 200}});
    const auto grey = decode(white_is_zero);
    ASSERT_TRUE(grey.has_value()) << grey.error();
    EXPECT_EQ(grey->rgb, (std::vector<std::uint8_t>{255, 255, 255, 55, 55, 55}));
}

TEST(DecodeQualifiedImage, ConvertsAGreyPictureThroughItsGreyProfile) {
    // A linear grey profile: level 128 is half the light, which sRGB writes as 188.
    const Bytes jpeg = test::make_jpeg({.width = 8,
                                        .height = 8,
                                        .components = 1,
                                        .samples = Bytes(64, 128),
                                        .quality = 100,
                                        .icc = test::grey_profile(1.0)});
    const auto decoded = decode(jpeg);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    for (const std::uint8_t value : decoded->rgb) {
        // A tolerance of 2 covers JPEG loss at quality 100 together with the profile conversion.
        EXPECT_NEAR(value, 188, 2);
    }
    const Bytes png =
        test::make_png({.width = 2, .height = 1, .samples = {200, 100, 50, 10, 20, 30}, .icc = test::srgb_profile()});
    const auto same = decode(png);
    ASSERT_TRUE(same.has_value()) << same.error();
    const std::vector<std::uint8_t> expected = {200, 100, 50, 10, 20, 30};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(same->rgb[i], expected[i], 1);
    }
}

TEST(DecodeQualifiedImage, RefusesAProfileThatDoesNotFitThePixels) {
    constexpr std::string_view incompatible = "Profil ICC incompatible avec les pixels décodés : média non qualifié";
    // 8 × 8 pixels × 4 samples for the CMYK case.
    const Bytes cmyk_samples(8 * 8 * 4, 30);
    struct Case {
        std::string_view name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"JPEG couleur, profil gris",
         test::make_jpeg({.width = 8, .height = 8, .samples = Bytes(192, 90), .icc = test::grey_profile(2.2)})},
        {"JPEG gris, profil RVB",
         test::make_jpeg(
             {.width = 8, .height = 8, .components = 1, .samples = Bytes(64, 90), .icc = test::srgb_profile()})},
        {"JPEG CMJN, profil CMJN",
         test::make_jpeg(
             {.width = 8, .height = 8, .components = 4, .samples = cmyk_samples, .icc = test::cmyk_profile()})},
        {"TIFF RVB, profil Lab",
         test::make_tiff(
             {.width = 2, .height = 2, .samples = std::vector<std::uint16_t>(12, 7), .icc = test::lab_profile()})},
    };
    // A CMYK profile over CMYK samples is refused as well, while the same samples without a
    // profile decode below.
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.bytes), incompatible) << c.name;
    }
    // Without a profile the same CMYK picture decodes through the codec's own conversion.
    EXPECT_TRUE(
        decode(test::make_jpeg({.width = 8, .height = 8, .components = 4, .samples = cmyk_samples})).has_value());
}

TEST(DecodeQualifiedImage, BoundsTheProfileAndRefusesOneLittleCmsCannotOpen) {
    // A profile of `size` bytes of 'x', which LittleCMS cannot open at any length.
    const auto tiff_with_profile = [](std::size_t size) {
        return test::make_tiff(
            {.width = 2, .height = 2, .samples = std::vector<std::uint16_t>(12, 7), .icc = Bytes(size, 'x')});
    };
    const std::string unopenable =
        "Profil ICC invalide : Could not create the object.\nThe reason is not known, but it's usually caused by wrong "
        "input parameters.";
    EXPECT_EQ(error_of(tiff_with_profile(64)), unopenable);
    EXPECT_EQ(error_of(tiff_with_profile(kMaxIccProfileBytes)), unopenable);
    // The 64-byte profile and one of exactly kMaxIccProfileBytes both reach LittleCMS and come
    // back with its text behind the decoder's prefix; one byte more is refused by its size before
    // any opening.
    EXPECT_EQ(error_of(tiff_with_profile(kMaxIccProfileBytes + 1)), kProfileTooLarge);
}

// ---- reading ----------------------------------------------------------------------------------

void make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    // Creates the file empty, then resize_file extends it with zero bytes, so a 64 MiB file needs
    // no writing loop.
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
}

TEST(ReadMediaBytes, ReadsUpTo64MiBAndRefusesALargerFileBeforeReadingIt) {
    const zv::test::TempDir dir;
    // A file of exactly kMaxMediaBytes must be read, one byte more must be refused, and an empty
    // file is read as empty.
    make_sparse_file(dir / "limite.tif", kMaxMediaBytes);
    make_sparse_file(dir / "trop.tif", kMaxMediaBytes + 1);
    make_sparse_file(dir / "vide.jpg", 0);

    const auto at_limit = read_media_bytes(dir / "limite.tif");
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_EQ(at_limit->size(), kMaxMediaBytes);

    const auto over = read_media_bytes(dir / "trop.tif");
    ASSERT_FALSE(over.has_value());
    // The refusal is kFileTooLarge, the reader's own text, not the decode budget's
    // kReadBudgetExceeded.
    EXPECT_EQ(over.error(), kFileTooLarge);

    const auto empty = read_media_bytes(dir / "vide.jpg");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // An empty read is not a reading error; the refusal comes later, from the format check.
    EXPECT_EQ(error_of(*empty), kUnqualifiedFormat);
}

TEST(ReadMediaBytes, RefusesAFileWhoseLengthDiffersFromItsSize) {
    // Kernel files announce a size unrelated to what they give: procfs announces 0 and gives more
    // (a file that grew), sysfs announces 4096 and gives less (a file that shrank).
    const std::filesystem::path grew = "/proc/" + std::to_string(getpid()) + "/status";
    const std::filesystem::path shrank = "/sys/kernel/mm/transparent_hugepage/enabled";
    // Every path that exists must be refused, but only refusals with kSourceChanged count. If
    // neither path gives that text, the case is skipped rather than passed.
    int checked = 0;
    for (const auto& path : {grew, shrank}) {
        if (!std::filesystem::exists(path)) {
            continue;
        }
        const auto read = read_media_bytes(path);
        ASSERT_FALSE(read.has_value()) << path;
        if (read.error() == kSourceChanged) {
            ++checked;
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "aucun fichier noyau lisible par l'ouverture sûre ici";
    }
}

TEST(ReadMediaBytes, RefusesALinkWithThePathGuardsText) {
    const zv::test::TempDir dir;
    const auto target = dir.write("photo.png", test::as_string(grey_png(2, 2)));
    // A symbolic link to a readable PNG: reading through the link must fail with some text, while
    // the target itself reads.
    std::filesystem::create_symlink(target, dir / "lien.png");
    const auto read = read_media_bytes(dir / "lien.png");
    ASSERT_FALSE(read.has_value());
    EXPECT_FALSE(read.error().empty());
    EXPECT_TRUE(read_media_bytes(target).has_value());
}

TEST(ReadUpTo, AKeptBufferHoldsExactlyTheBytesOfEachFileRead) {
    // The buffer is not cleared when it grows: whatever it held before must never show past the
    // bytes read, whether the file is shorter than the limit or than the file read before.
    const zv::test::TempDir dir;
    const struct {
        const char* name;
        std::string content;
        std::uint64_t limit;
        std::size_t expected_size;
    } reads[] = {
        {"long.cr2", std::string(100, 'L'), 64, 64},
        {"short.cr2", "0123456789", 64, 10},
        {"empty.cr2", "", 64, 0},
        {"middle.cr2", std::string(30, 'M'), 1000, 30},
    };
    // One buffer is reused across all four reads, in order: 64 of 100 bytes, then 10, then 0, then
    // 30 under a limit of 1000. After the first read it held 64 'L's, so the second must give
    // "0123456789" alone, not those ten followed by 54 'L's.
    MediaBytes kept;
    for (const auto& read : reads) {
        const auto file =
            core::open_regular_file(dir.write(read.name, read.content), platform::OpenMode::read_existing_file);
        ASSERT_TRUE(file.has_value()) << read.name;
        // The limit caps the read: 100 bytes under a limit of 64 give 64.
        ASSERT_TRUE(read_up_to(file->file(), read.limit, kept).has_value()) << read.name;
        EXPECT_EQ(std::string(kept.begin(), kept.end()), read.content.substr(0, read.expected_size)) << read.name;
    }
}

// ---- pixel memory kept between decodes -------------------------------------------------------

// Noise, so that a picture decoded into the memory of another differs from it wherever a byte was
// left unwritten.
RgbImage noise_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    RgbImage noise = test::solid_picture(width, height, 0, 0, 0);
    for (std::size_t i = 0; i < noise.rgb.size(); ++i) {
        // Adding the seed shifts the pattern, so two pictures of the same size still differ byte
        // by byte.
        noise.rgb[i] = static_cast<std::uint8_t>((i + seed) * 7919 % 251);
    }
    return noise;
}

TEST(DecodeQualifiedImageIntoKeptMemory, GivesWhatEachPictureGivesAloneWhateverCameBefore) {
    Bytes truncated = test::make_jpeg(noise_picture(96, 64, 5), 90);
    // A JPEG cut in half fails to decode; in the sequence it checks that a failure with kept
    // memory gives the same text as alone and does not disturb later decodes.
    truncated.resize(truncated.size() / 2);
    const Bytes grey(48 * 40, 200);
    const Bytes cmyk(40 * 24 * 4, 60);
    const std::vector<std::uint16_t> rgba(20 * 10 * 4, 30000);
    const struct {
        const char* what;
        Bytes bytes;
    } sequence[] = {
        {"large noise", test::make_jpeg(noise_picture(96, 64, 1), 90)},
        {"smaller, after a larger", test::make_jpeg(noise_picture(33, 17, 2), 90)},
        {"larger again", test::make_jpeg(noise_picture(96, 80, 3), 90)},
        {"taken on its side", test::make_jpeg({.width = 64,
                                               .height = 32,
                                               .samples = noise_picture(64, 32, 4).rgb,
                                               .exif = test::exif_orientation_block(6)})},
        {"cut in the middle", truncated},
        {"grey", test::make_jpeg({.width = 48, .height = 40, .components = 1, .samples = grey})},
        {"cmyk", test::make_jpeg({.width = 40, .height = 24, .components = 4, .samples = cmyk})},
        {"png with alpha",
         test::make_png({.width = 20, .height = 10, .colour_type = 6, .bit_depth = 16, .samples = rgba})},
        {"same size as the first", test::make_jpeg(noise_picture(96, 64, 6), 90)},
    };
    PixelMemory memory;
    for (const auto& picture : sequence) {
        // The decode alone is the reference; the decode into kept memory must match it in outcome,
        // then in error text or in every pixel.
        const auto alone = decode_qualified_image(picture.bytes);
        auto reused = decode_qualified_image(picture.bytes, memory);
        ASSERT_EQ(reused.has_value(), alone.has_value()) << picture.what;
        if (!alone) {
            EXPECT_EQ(reused.error(), alone.error()) << picture.what;
            continue;
        }
        EXPECT_EQ(*reused, *alone) << picture.what;
        // Handing the pixels back lets the next picture decode into them; a failed decode has
        // nothing to give back.
        memory.give_back(std::move(reused->rgb));
    }
}

TEST(DecodeQualifiedImageIntoKeptMemory, DecodesAPictureNoLargerThanTheOneBeforeIntoItsBuffer) {
    PixelMemory memory;
    // 96 × 64 × 3 = 18,432 bytes.
    auto first = decode_qualified_image(test::make_jpeg(noise_picture(96, 64, 1), 90), memory);
    ASSERT_TRUE(first.has_value());
    const std::uint8_t* buffer = first->rgb.data();
    memory.give_back(std::move(first->rgb));

    // 64 × 96 has the same 18,432 bytes with its sides swapped, and 50 × 30 needs 4,500. Both fit,
    // so both must land at the same address, yet the size must be exactly width × height × 3.
    for (const auto& [width, height] : {std::pair{64u, 96u}, std::pair{50u, 30u}}) {
        auto next = decode_qualified_image(test::make_jpeg(noise_picture(width, height, 2), 90), memory);
        ASSERT_TRUE(next.has_value()) << width;
        EXPECT_EQ(next->rgb.data(), buffer) << width;
        EXPECT_EQ(next->rgb.size(), std::size_t{width} * height * 3) << width;
        // Handing the buffer back again lets the next round find the same address.
        memory.give_back(std::move(next->rgb));
    }
}

}  // namespace
}  // namespace zv::imaging
