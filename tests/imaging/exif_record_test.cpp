/*
 * Tests parse_media_exif, which finds an EXIF TIFF block in bare, JPEG, PNG, WebP or HEIF bytes.
 * It reads the primary and EXIF directories into a MediaExif record of optional texts and numbers,
 * which json::write_record turns into JSON. The helpers build little-endian inputs by hand.
 * IfdEntry makers encode one tag each, tiff_block lays out directories and out-of-line values at
 * computed offsets, and jpeg_with_block and heif_with_block wrap a block in a container. The tests
 * cover formatting, fallbacks and date checks, and show that hostile or cut bytes yield an empty
 * or partial record.
 */
#include "imaging/exif_record.hpp"

#include "imaging/picture_fixtures.hpp"
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zv::imaging {
namespace {

using test::Bytes;

// One entry before layout. count is the TIFF value count, not the byte length, so a test can make
// the two disagree on purpose.
struct IfdEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes data;  // the values' bytes, little-endian
};

// Low byte first: 0x1234 is written as 34 12.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// Low half first, which makes the whole value little-endian.
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Type 2 (ASCII). The count includes the NUL, so "Canon" has count 6 and, being over four bytes,
// is stored out of line.
IfdEntry ascii(std::uint16_t tag, std::string text) {
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    return IfdEntry{tag, 2, static_cast<std::uint32_t>(data.size()), data};
}
// Type 3 (SHORT). Its two bytes are padded to four inside the entry.
IfdEntry short_value(std::uint16_t tag, std::uint16_t value) {
    Bytes data;
    put16(data, value);
    return IfdEntry{tag, 3, 1, data};
}
IfdEntry long_value(std::uint16_t tag, std::uint32_t value) {
    Bytes data;
    put32(data, value);
    return IfdEntry{tag, 4, 1, data};
}
// Eight bytes, so always out of line. type lets a test store the same bytes under another type
// code, such as 10 for a signed rational.
IfdEntry rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator, std::uint16_t type = 5) {
    Bytes data;
    put32(data, numerator);
    put32(data, denominator);
    return IfdEntry{tag, type, 1, data};
}

// A little-endian TIFF block: the primary directory at 8, the EXIF directory after it (pointed to
// by the primary one when it has entries), then every value longer than four bytes.
Bytes tiff_block(std::vector<IfdEntry> primary, const std::vector<IfdEntry>& exif_entries = {}) {
    // A 2-byte entry count, 12 bytes per entry and a 4-byte next offset: 3 entries take 42 bytes.
    const auto directory_size = [](std::size_t entries) { return 2 + 12 * entries + 4; };
    // The pointer entry is pushed first so the primary size counts it, then rewritten once the
    // offset is known. With two entries plus the pointer, exif_at = 8 + 42 = 50.
    if (!exif_entries.empty()) primary.push_back(long_value(0x8769, 0));
    const std::uint32_t exif_at = 8 + static_cast<std::uint32_t>(directory_size(primary.size()));
    if (!exif_entries.empty()) primary.back() = long_value(0x8769, exif_at);
    // Out-of-line values start after the last directory. With eight EXIF entries at 50 that is 50
    // + 2 + 96 + 4 = 152.
    std::uint32_t data_at =
        exif_at + (exif_entries.empty() ? 0 : static_cast<std::uint32_t>(directory_size(exif_entries.size())));
    Bytes block{'I', 'I', 42, 0};
    put32(block, 8);
    Bytes data;
    const auto write_directory = [&](const std::vector<IfdEntry>& entries) {
        put16(block, static_cast<std::uint32_t>(entries.size()));
        for (const IfdEntry& entry : entries) {
            put16(block, entry.tag);
            put16(block, entry.type);
            put32(block, entry.count);
            // Values of four bytes or fewer sit in the entry, zero-padded. Longer ones get data_at
            // plus what was already queued, so they follow one another in writing order, primary
            // first.
            if (entry.data.size() <= 4) {
                Bytes inline_value = entry.data;
                inline_value.resize(4, 0);
                block.insert(block.end(), inline_value.begin(), inline_value.end());
            } else {
                put32(block, data_at + static_cast<std::uint32_t>(data.size()));
                data.insert(data.end(), entry.data.begin(), entry.data.end());
            }
        }
        // A next offset of 0 ends the directory chain.
        put32(block, 0);
    };
    write_directory(primary);
    if (!exif_entries.empty()) write_directory(exif_entries);
    // At this point the block is exactly data_at long, so the offsets written above land on their
    // values.
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

// A 4-byte APP0 (its two length bytes and "JF") comes first, so the EXIF segment is not the first
// one. The APP1 length counts its two length bytes and the six of "Exif\0\0", hence +8, and the
// block must keep that under 65536.
Bytes jpeg_with_block(const Bytes& block) {
    Bytes file{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};  // a short APP0 first
    const std::size_t length = block.size() + 8;
    file.insert(file.end(),
                {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
    file.insert(file.end(), {'E', 'x', 'i', 'f', 0, 0});
    file.insert(file.end(), block.begin(), block.end());
    // A start-of-scan marker with an empty header and the end-of-image marker close the file.
    file.insert(file.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return file;
}

MediaExif parse(const Bytes& bytes) { return parse_media_exif(bytes); }

// Colons in the date become dashes, 28/10 becomes f/2.8 and 850/10 becomes 85 mm. The JSON keys
// come in a fixed order.
TEST(ExifRecord, ReadsEveryFieldOfTheRecord) {
    const Bytes block = tiff_block(
        {ascii(kTagMake, "Canon"), ascii(kTagModel, "EOS R5"), short_value(0x0112, 1)},
        {ascii(kTagLensModel, "RF24-70mm F2.8"), ascii(kTagDateTimeOriginal, "2024:06:15 14:03:27"),
         long_value(kTagPixelXDimension, 6000), long_value(kTagPixelYDimension, 4000), short_value(kTagIso, 400),
         rational(kTagExposureTime, 1, 250), rational(kTagFNumber, 28, 10), rational(kTagFocalLength, 850, 10)});
    const MediaExif exif = parse(jpeg_with_block(block));
    EXPECT_EQ(
        json::write_record(exif),
        R"({"cameraMake":"Canon","cameraModel":"EOS R5","lens":"RF24-70mm F2.8","capturedAt":"2024-06-15 14:03:27",)"
        R"("width":6000,"height":4000,"iso":400,"exposure":"1/250 s","aperture":"f/2.8","focalLength":"85 mm"})");
}

// Orientations 5 to 8 are quarter turns, so 6000×4000 reads 4000 wide and 6000 high. A half turn
// (3) keeps the sides, here taken from the primary directory since no EXIF size is given.
TEST(ExifRecord, AQuarterTurnExchangesTheSides) {
    for (const std::uint16_t orientation : {std::uint16_t{5}, std::uint16_t{6}, std::uint16_t{7}, std::uint16_t{8}}) {
        const auto exif =
            parse(tiff_block({short_value(0x0112, orientation)},
                             {long_value(kTagPixelXDimension, 6000), long_value(kTagPixelYDimension, 4000)}));
        EXPECT_EQ(exif.width, 4000u) << orientation;
        EXPECT_EQ(exif.height, 6000u) << orientation;
    }
    const auto upside_down =
        parse(tiff_block({short_value(0x0112, 3), short_value(kTagImageWidth, 60), short_value(kTagImageLength, 40)}));
    EXPECT_EQ(upside_down.width, 60u);
    EXPECT_EQ(upside_down.height, 40u);
}

// Each side is chosen alone. The rational width is ignored for the primary's 300, while the EXIF
// long height of 4000 wins over the primary's 200.
TEST(ExifRecord, SidesOfAnotherTypeFallBackToThePrimaryDirectory) {
    const auto exif =
        parse(tiff_block({long_value(kTagImageWidth, 300), short_value(kTagImageLength, 200)},
                         {rational(kTagPixelXDimension, 6000, 1), long_value(kTagPixelYDimension, 4000)}));
    EXPECT_EQ(exif.width, 300u);
    EXPECT_EQ(exif.height, 4000u);
}

TEST(ExifRecord, CaptureTime) {
    struct Case {
        std::optional<std::string> original;
        std::optional<std::string> date_time;
        std::optional<std::string> expected;
    };
    // DateTimeOriginal wins. Only a blank or absent one falls back to DateTime. A present but
    // invalid value (a zone suffix, zeros, dashes, 30 February, hour 24) gives nothing instead of
    // falling back, and surrounding spaces are trimmed.
    const std::vector<Case> cases = {
        {"2023:09:02 16:45:10", "2023:09:03 10:00:00", "2023-09-02 16:45:10"},
        {"   ", "2023:09:03 10:00:00", "2023-09-03 10:00:00"},
        {std::nullopt, "2023:09:03 10:00:00", "2023-09-03 10:00:00"},
        {"2023:09:02 16:45:10+02:00", "2023:09:03 10:00:00", std::nullopt},
        {"0000:00:00 00:00:00", "2023:09:03 10:00:00", std::nullopt},
        {"2023-09-02 16:45:10", std::nullopt, std::nullopt},
        {"2023:02:30 10:00:00", std::nullopt, std::nullopt},
        {"2023:09:02 24:00:00", std::nullopt, std::nullopt},
        {" 2023:09:02 16:45:10 ", std::nullopt, "2023-09-02 16:45:10"},
    };
    for (const Case& c : cases) {
        std::vector<IfdEntry> primary;
        // The ISO entry keeps an EXIF directory present whether or not DateTimeOriginal is given.
        std::vector<IfdEntry> sub{short_value(kTagIso, 100)};
        if (c.date_time) primary.push_back(ascii(kTagDateTime, *c.date_time));
        if (c.original) sub.push_back(ascii(kTagDateTimeOriginal, *c.original));
        if (primary.empty()) primary.push_back(short_value(0x0112, 1));
        EXPECT_EQ(parse(tiff_block(primary, sub)).captured_at, c.expected) << c.original.value_or("(none)");
    }
}

TEST(ExifRecord, TextsWithUnits) {
    struct Case {
        IfdEntry entry;
        std::optional<std::string> exposure;
        std::optional<std::string> aperture;
        std::optional<std::string> focal;
    };
    // Exposures are reduced (10/2500 gives 1/250) and whole ones print bare (2 s). A zero
    // numerator or denominator prints unreduced. Signed rationals and a SHORT f-number are
    // accepted, and a focal length keeps a fraction (0.5 mm) or the full 32-bit range.
    const std::vector<Case> cases = {
        {rational(kTagExposureTime, 1, 250), "1/250 s", std::nullopt, std::nullopt},
        {rational(kTagExposureTime, 10, 2500), "1/250 s", std::nullopt, std::nullopt},
        {rational(kTagExposureTime, 2, 1), "2 s", std::nullopt, std::nullopt},
        {rational(kTagExposureTime, 1, 3), "1/3 s", std::nullopt, std::nullopt},
        {rational(kTagExposureTime, 0, 1), "0/1 s", std::nullopt, std::nullopt},
        {rational(kTagExposureTime, 5, 0), "5/0 s", std::nullopt, std::nullopt},
        {rational(kTagFNumber, 28, 10), std::nullopt, "f/2.8", std::nullopt},
        {rational(kTagFNumber, 28, 10, 10), std::nullopt, "f/2.8", std::nullopt},
        {short_value(kTagFNumber, 4), std::nullopt, "f/4", std::nullopt},
        {rational(kTagFocalLength, 850, 10), std::nullopt, std::nullopt, "85 mm"},
        {rational(kTagFocalLength, 1, 2), std::nullopt, std::nullopt, "0.5 mm"},
        {rational(kTagFocalLength, 4294967295u, 1), std::nullopt, std::nullopt, "4294967295 mm"},
    };
    for (const Case& c : cases) {
        const auto exif = parse(tiff_block({short_value(0x0112, 1)}, {c.entry}));
        EXPECT_EQ(exif.exposure, c.exposure);
        EXPECT_EQ(exif.aperture, c.aperture);
        EXPECT_EQ(exif.focal_length, c.focal);
    }
}

// Trailing spaces are trimmed. The invalid byte 0xFF becomes U+FFFD (EF BF BD). An all-blank text
// is absent, and a SHORT under a text tag gives no text.
TEST(ExifRecord, TextFields) {
    IfdEntry padded = ascii(kTagMake, "Canon   ");
    const auto trimmed = parse(tiff_block({padded}));
    EXPECT_EQ(trimmed.camera_make, "Canon");
    const auto broken = parse(tiff_block({ascii(kTagMake,
                                                "Ni\xFF"
                                                "kon")}));
    EXPECT_EQ(broken.camera_make, "Ni\xEF\xBF\xBDkon");
    const auto blank = parse(tiff_block({ascii(kTagMake, "  ")}));
    EXPECT_EQ(blank.camera_make, std::nullopt);
    const auto not_text = parse(tiff_block({short_value(kTagModel, 7)}));
    EXPECT_EQ(not_text.camera_model, std::nullopt);
}

TEST(ExifRecord, FindsTheBlockInEachContainer) {
    const Bytes block = tiff_block({ascii(kTagModel, "X100V")});
    // Eight signature bytes, then an IHDR chunk of length 0 with its four CRC bytes. The eXIf
    // length below fills only its two low bytes, which suits a small block.
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0, 'I', 'H', 'D', 'R', 1, 2, 3, 4};
    png.insert(png.end(),
               {0, 0, static_cast<std::uint8_t>(block.size() >> 8), static_cast<std::uint8_t>(block.size())});
    png.insert(png.end(), {'e', 'X', 'I', 'f'});
    png.insert(png.end(), block.begin(), block.end());
    // Four zero CRC bytes close the eXIf chunk.
    png.insert(png.end(), {0, 0, 0, 0});

    // The RIFF size is left 0. The VP8X chunk has length 1, with one data byte and one pad byte
    // because RIFF pads chunks to even lengths.
    Bytes webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 1, 0, 0, 0, 0, 0};
    webp.insert(webp.end(), {'E', 'X', 'I', 'F'});
    put32(webp, static_cast<std::uint32_t>(block.size()));
    webp.insert(webp.end(), block.begin(), block.end());

    for (const Bytes& file : {block, jpeg_with_block(block), png, webp}) {
        EXPECT_EQ(parse(file).camera_model, "X100V");
    }
    // A GIF header holds no block the parser finds, so every field stays empty.
    EXPECT_EQ(parse(Bytes{'G', 'I', 'F', '8', '9', 'a'}), MediaExif{});
}

// A HEIF file whose Exif item lies after the meta box: ftyp, meta (iinf with one infe, iloc).
Bytes heif_with_block(const Bytes& block, std::uint32_t extra_offset = 0) {
    // HEIF box fields are big-endian, unlike the TIFF block inside.
    const auto be32 = [](Bytes& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // A box's size counts its own 8-byte header.
    const auto box = [&](std::string_view type, const Bytes& content) {
        Bytes out;
        out.reserve(content.size() + 8);
        be32(out, static_cast<std::uint32_t>(content.size() + 8));
        for (const char letter : type) out.push_back(static_cast<std::uint8_t>(letter));
        out.insert(out.end(), content.begin(), content.end());
        return out;
    };
    Bytes ftyp = box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    // Version 2 infe: flags 0, item ID 7 in two bytes, protection index 0, type "Exif" and an
    // empty name. iloc below uses the same ID 7 to tie the extent to this item.
    Bytes infe = box("infe", Bytes{2, 0, 0, 0, 0, 7, 0, 0, 'E', 'x', 'i', 'f', 0});
    Bytes iinf_content{0, 0, 0, 0, 0, 1};
    iinf_content.insert(iinf_content.end(), infe.begin(), infe.end());
    const Bytes iinf = box("iinf", iinf_content);
    // version 0, offset and length of 4 bytes, no base offset; one item, one extent.
    const std::size_t iloc_size = 8 + 4 + 2 + 2 + 2 + 2 + 2 + 4 + 4;
    const std::size_t meta_size = 8 + 4 + iinf.size() + iloc_size;
    // ftyp is 24 bytes, infe 21, iinf 35 and meta 8 + 4 + 35 + 30 = 77. Adding mdat's 8-byte
    // header gives an item at 109.
    const auto item_at = static_cast<std::uint32_t>(ftyp.size() + meta_size + 8);
    // Version 0 with offset and length sizes of 4 (0x44) and no base offset. Then one item, ID 7,
    // data reference 0 and one extent.
    Bytes iloc_content{0, 0, 0, 0, 0x44, 0x00, 0, 1, 0, 7, 0, 0, 0, 1};
    be32(iloc_content, item_at + extra_offset);
    // The Exif item starts with a 4-byte offset to its TIFF header, here 0, hence the +4 on the
    // length.
    be32(iloc_content, static_cast<std::uint32_t>(block.size() + 4));
    Bytes meta_content{0, 0, 0, 0};
    meta_content.insert(meta_content.end(), iinf.begin(), iinf.end());
    const Bytes iloc = box("iloc", iloc_content);
    meta_content.insert(meta_content.end(), iloc.begin(), iloc.end());
    Bytes item{0, 0, 0, 0};
    item.insert(item.end(), block.begin(), block.end());
    Bytes file = ftyp;
    const Bytes meta = box("meta", meta_content);
    file.insert(file.end(), meta.begin(), meta.end());
    const Bytes mdat = box("mdat", item);
    file.insert(file.end(), mdat.begin(), mdat.end());
    return file;
}

TEST(ExifRecord, FindsTheExifItemOfAHeifFile) {
    const Bytes block = tiff_block({ascii(kTagModel, "iPhone 15")});
    EXPECT_EQ(parse(heif_with_block(block)).camera_model, "iPhone 15");
    // An extent that points past the end of the bytes gives nothing, and reads nothing there.
    EXPECT_EQ(parse(heif_with_block(block, 0xFFFFFF00u)), MediaExif{});
}

// Hostile or truncated bytes give a clear record (empty, or what could be read soundly), never a
// crash or a read outside the bytes (the sanitizer build watches the latter).
TEST(ExifRecord, HostileBytesGiveAnEmptyOrPartialRecord) {
    // At every cut length, a model that is read must be exactly "Z9": truncation may drop fields
    // but never yields a wrong one.
    const Bytes sound = jpeg_with_block(tiff_block({ascii(kTagModel, "Z9")}, {short_value(kTagIso, 64)}));
    for (std::size_t cut = 0; cut < sound.size(); ++cut) {
        const MediaExif exif = parse(Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut)));
        if (exif.camera_model) {
            EXPECT_EQ(exif.camera_model, "Z9");
        }
    }

    Bytes segment_past_end = sound;
    // Byte 4 is the high byte of APP0's length, now 0xFF04. The segment walk finds nothing, so the
    // EXIF segment after it is never reached.
    segment_past_end[4] = 0xFF;  // the APP0 length now runs past the end
    EXPECT_EQ(parse(segment_past_end), MediaExif{});

    // The primary directory names the EXIF directory at its own offset, and the EXIF directory
    // points back to the primary one: each is read once.
    Bytes looping = tiff_block({ascii(kTagModel, "Loop"), long_value(0x8769, 8)});
    EXPECT_EQ(parse(looping).camera_model, "Loop");

    // A count whose byte length overflows 32 bits, and an offset past the end.
    Bytes overflowing = tiff_block({IfdEntry{kTagModel, 2, 0x40000001u, Bytes{0, 0, 0, 0}},
                                    IfdEntry{kTagMake, 5, 0x20000000u, Bytes{8, 0, 0, 0}}});
    const auto hostile = parse(overflowing);
    EXPECT_EQ(hostile.camera_model, std::nullopt);
    EXPECT_EQ(hostile.camera_make, std::nullopt);

    // The header sends the primary directory to 0xFFFFFFF0.
    Bytes directory_past_end{'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(parse(directory_past_end), MediaExif{});

    // An eXIf length of 0xFFFFFFF8 right after the signature. Adding the chunk's 12 bytes of
    // framing would wrap a 32-bit sum to 4.
    Bytes png_overflow{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0xFF, 0xFF, 0xFF, 0xF8, 'e', 'X', 'I', 'f'};
    EXPECT_EQ(parse(png_overflow), MediaExif{});
    // The EXIF chunk claims 0xFFFFFFFF bytes, with no data behind it.
    Bytes webp_overflow{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'E', 'X', 'I', 'F', 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(parse(webp_overflow), MediaExif{});
}

// read_exif_block exposes the parsed block, so tags the record leaves out, such as
// OffsetTimeOriginal, can still be read. Three bytes hold no block.
TEST(ExifRecord, TheBlockCanBeReadForOtherTags) {
    const Bytes file = jpeg_with_block(tiff_block({short_value(0x0112, 6)}, {ascii(kTagOffsetTimeOriginal, "+02:00")}));
    const auto block = read_exif_block(file);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(exif::orientation_value(*block), 6u);
    EXPECT_EQ(exif_field_text(block->find(exif::Directory::exif, kTagOffsetTimeOriginal)), "+02:00");
    EXPECT_FALSE(read_exif_block(Bytes{1, 2, 3}).has_value());
}

// The empty record still writes every key, each as null, in the same order as the full one.
TEST(ExifRecord, JsonFormKeepsEveryKeyWithNull) {
    EXPECT_EQ(json::write_record(MediaExif{}),
              R"({"cameraMake":null,"cameraModel":null,"lens":null,"capturedAt":null,"width":null,"height":null,)"
              R"("iso":null,"exposure":null,"aperture":null,"focalLength":null})");
}

}  // namespace
}  // namespace zv::imaging
