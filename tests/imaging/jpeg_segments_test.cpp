/*
 * Tests the JPEG stream finder on buffers built by hand from markers alone or from real encoded
 * pictures. `stream`, `segments` and `joined` put together the inputs, and each test checks which
 * offsets and lengths `find_jpeg_segments` and `smallest_jpeg_segment` report. The cases cover the
 * 2048-byte minimum, which markers may follow the start of image, streams nested in a header,
 * broken headers, the cap of 64 header segments, the cap on kept streams, and a large buffer full
 * of starts that never end.
 */
#include "imaging/jpeg_segments.hpp"

#include "imaging/decode.hpp"
#include "imaging/picture_fixtures.hpp"
#include "imaging/raw_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::imaging {
namespace {

using test::Bytes;

// A stream made of markers only: FF D8, the given header, FF DA with a short segment, zero bytes up
// to `length` − 2, then FF D9.
Bytes stream(std::size_t length, const Bytes& header = {0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00}) {
    const Bytes scan = {0xFF, 0xDA, 0x00, 0x02};
    // The size is at least header + scan + 4, so the start marker, header, scan and end marker
    // always fit without overlapping, even when `length` is smaller.
    Bytes out(std::max(length, header.size() + scan.size() + 4), 0x00);
    out[0] = 0xFF;
    out[1] = 0xD8;
    // The inner copy puts the header right after FF D8 and returns the position just past it, so
    // the scan segment follows the header directly.
    std::copy(scan.begin(), scan.end(), std::copy(header.begin(), header.end(), out.begin() + 2));
    out[out.size() - 2] = 0xFF;
    out[out.size() - 1] = 0xD9;
    return out;
}

// Each APP0 segment declares length 2, which covers only its own length field, so every segment is
// 4 bytes with no payload; the tests use this to count segments against the header limit.
Bytes segments(int count) {
    Bytes header;
    for (int i = 0; i < count; ++i) {
        header.insert(header.end(), {0xFF, 0xE0, 0x00, 0x02});
    }
    return header;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(FindJpegSegments, FindsNothingWithoutAStartOfImage) {
    EXPECT_TRUE(find_jpeg_segments({}).empty());
    EXPECT_TRUE(find_jpeg_segments(Bytes{0xFF, 0xD8, 0xFF, 0xDB}).empty());
    // Ten thousand FF bytes are all fill bytes and never form FF D8, and ten thousand zero bytes
    // hold no marker at all.
    EXPECT_TRUE(find_jpeg_segments(Bytes(10'000, 0xFF)).empty());
    EXPECT_FALSE(smallest_jpeg_segment(Bytes(10'000, 0x00)).has_value());
}

TEST(FindJpegSegments, FindsAWholeStreamOfAtLeast2048Bytes) {
    EXPECT_EQ(find_jpeg_segments(stream(2048)), (std::vector<JpegSegment>{{0, 2048}}));
    // One byte under the minimum is enough to drop an otherwise identical stream.
    EXPECT_TRUE(find_jpeg_segments(stream(2047)).empty());

    // A real picture hidden in other data, as in a RAW file; the candidate decodes.
    RgbImage noise = test::solid_picture(96, 64, 0, 0, 0);
    for (std::size_t i = 0; i < noise.rgb.size(); ++i) {
        // A multiplicative scramble of each index fills every sample, and the assertion below
        // checks that the encoded picture still reaches the 2048-byte minimum.
        noise.rgb[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    }
    const Bytes jpeg = test::make_jpeg(noise, 90);
    ASSERT_GE(jpeg.size(), 2048u);
    // There are 777 filler bytes before the picture and 500 after it, so the expected segment
    // starts at 777 and spans exactly the encoded picture.
    const Bytes raw = joined({Bytes(777, 0x42), jpeg, Bytes(500, 0x17)});
    const auto found = find_jpeg_segments(raw);
    ASSERT_EQ(found, (std::vector<JpegSegment>{{777, jpeg.size()}}));
    EXPECT_TRUE(decode_qualified_image(std::span(raw).subspan(777, jpeg.size())).has_value());
}

TEST(FindJpegSegments, RecognisesAStartBeforeEveryMarkerThatMayOpenAHeader) {
    const struct {
        std::uint8_t marker;
        bool found;
    } cases[] = {
        {0xDB, true},   // quantisation table
        {0xC4, true},   // Huffman table, as cameras write their previews
        {0xCC, true},   // arithmetic conditioning
        {0xDD, true},   // restart interval
        {0xC0, true},   // baseline frame
        {0xC2, true},   // progressive frame
        {0xCF, true},   // last frame kind
        {0xE0, true},   // first application segment
        {0xEF, true},   // last application segment
        {0xFE, true},   // comment
        {0xC8, false},  // reserved
        {0xDA, false},  // scan without a header
        {0xD0, false},  // restart marker
        {0xDC, false},  // number of lines
        {0xF0, false},  // extension
        {0x00, false},  // stuffed byte
        {0xFF, false},  // fill byte
    };
    for (const auto& c : cases) {
        // Each header is the case's marker with a declared length of 4 and two zero payload bytes,
        // so only the marker differs between the cases.
        EXPECT_EQ(find_jpeg_segments(stream(3000, {0xFF, c.marker, 0x00, 0x04, 0x00, 0x00})).size(), c.found ? 1u : 0u)
            << std::hex << int{c.marker};
    }
}

TEST(FindJpegSegments, FindsACameraPreviewThatOpensWithItsHuffmanTables) {
    const Bytes preview = raw_test::huffman_tables_first(raw_test::noisy_jpeg(160, 120));
    ASSERT_EQ((Bytes{preview.begin(), preview.begin() + 4}), (Bytes{0xFF, 0xD8, 0xFF, 0xC4}));
    const Bytes raw = joined({Bytes(300, 0x11), preview, Bytes(40, 0x22)});
    ASSERT_EQ(find_jpeg_segments(raw), (std::vector<JpegSegment>{{300, preview.size()}}));
    EXPECT_EQ(smallest_jpeg_segment(raw), (JpegSegment{300, preview.size()}));
    const auto decoded = decode_qualified_image(std::span(raw).subspan(300, preview.size()));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->width, 160u);
}

TEST(FindJpegSegments, GivesStreamsInOrderAndSkipsStartsInsideAnAcceptedOne) {
    Bytes first = stream(4000);
    const Bytes inner_start = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04};
    // An FF D8 FF DB start written at offset 1000 lies inside the first stream; it must not be
    // reported, because it falls within a stream that has already been accepted.
    std::copy(inner_start.begin(), inner_start.end(), first.begin() + 1000);
    const Bytes second = stream(2500);
    const auto found = find_jpeg_segments(joined({first, Bytes(10, 0x11), second}));
    // The second stream starts after the 4000-byte first stream and the 10 filler bytes, at 4000 +
    // 10 = 4010.
    EXPECT_EQ(found, (std::vector<JpegSegment>{{0, 4000}, {4010, 2500}}));
}

TEST(FindJpegSegments, StopsAtTheFirstEndMarkerAndThenFindsTheStreamNestedInTheHeader) {
    // An outer stream whose APP1 segment holds a whole thumbnail stream: the outer candidate ends at
    // the thumbnail's end marker, its header walk runs past that end, and the thumbnail is found.
    const Bytes thumbnail = stream(2200);
    // A JPEG segment length counts its own two length bytes: 2 + 2200 = 2202.
    const std::size_t app1_length = 2 + thumbnail.size();
    // The two length bytes are written high byte first, as JPEG requires.
    Bytes header = {0xFF, 0xE1, static_cast<std::uint8_t>(app1_length >> 8),
                    static_cast<std::uint8_t>(app1_length & 0xFF)};
    header.insert(header.end(), thumbnail.begin(), thumbnail.end());
    const Bytes outer = stream(9000, header);
    // The thumbnail begins at offset 6: two bytes of FF D8, then the APP1 marker and its two
    // length bytes.
    EXPECT_EQ(find_jpeg_segments(outer), (std::vector<JpegSegment>{{6, 2200}}));
}

TEST(FindJpegSegments, RejectsHeadersThatAreBrokenOrTooLong) {
    struct Case {
        std::string_view name;
        Bytes header;
        bool found;
    };
    // Lengths 0 and 1 are too short to cover the length field itself, 0x7FFF runs past the
    // 3000-byte stream, a 0x12 where the next marker should be is rejected, and FF fill bytes
    // before a marker are accepted. The last two cases place the limit between 63 and 64 segments.
    const Case cases[] = {
        {"longueur 0", {0xFF, 0xDB, 0x00, 0x00}, false},
        {"longueur 1", {0xFF, 0xDB, 0x00, 0x01}, false},
        {"segment au-delà de la fin", {0xFF, 0xDB, 0x7F, 0xFF}, false},
        {"octet qui n'est pas un marqueur", {0xFF, 0xDB, 0x00, 0x02, 0x12}, false},
        {"octets de remplissage", {0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xFF}, true},
        {"63 segments", segments(63), true},
        {"64 segments", segments(64), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_jpeg_segments(stream(3000, c.header)).size(), c.found ? 1u : 0u) << c.name;
    }
}

TEST(FindJpegSegments, KeepsTheFirstSixteenStreams) {
    Bytes many;
    // Twenty valid streams of 2048 to 2067 bytes are laid end to end, each one byte longer than
    // the one before, so the last stream kept shows how many were taken.
    for (int i = 0; i < 20; ++i) {
        const Bytes one = stream(2048 + static_cast<std::size_t>(i));
        many.insert(many.end(), one.begin(), one.end());
    }
    const auto found = find_jpeg_segments(many);
    ASSERT_EQ(found.size(), kMaxJpegSegments);
    // The last stream kept is the sixteenth, 2048 + 15 bytes long; the four after it are dropped.
    EXPECT_EQ(found.back().length, 2048u + 15u);
}

TEST(FindJpegSegments, ScansAHostileBufferOfStartsWithoutAnEndInOnePass) {
    Bytes starts;
    // This makes four million bytes of repeated FF D8 FF E0 starts with no FF D9 anywhere, so no
    // candidate can ever close and nothing may be reported.
    for (int i = 0; i < 1'000'000; ++i) {
        starts.insert(starts.end(), {0xFF, 0xD8, 0xFF, 0xE0});
    }
    EXPECT_TRUE(find_jpeg_segments(starts).empty());
}

TEST(SmallestJpegSegment, TakesTheFirstOfTheShortest) {
    const Bytes buffer = joined({stream(9000), stream(3000), stream(3000)});
    // The two 3000-byte streams start at 9000 and 12000; the first of them wins the tie.
    EXPECT_EQ(smallest_jpeg_segment(buffer), (JpegSegment{9000, 3000}));
}

}  // namespace
}  // namespace zv::imaging
