#include "imaging/exif_ifd.hpp"

#include "imaging/picture_fixtures.hpp"

#include <gtest/gtest.h>

namespace zv::imaging::exif {
namespace {

using test::Bytes;

struct RawEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t field;  // the value itself when it fits (a SHORT in the first two bytes), else an offset
};

// Lays out a TIFF structure by hand: header, then directories and data placed where the test says.
class BlockWriter {
public:
    explicit BlockWriter(bool big_endian) : big_(big_endian) {
        bytes.push_back(big_ ? 'M' : 'I');
        bytes.push_back(big_ ? 'M' : 'I');
        u16(42);
        u32(8);
    }

    void u16(std::uint32_t v) {
        const auto a = static_cast<std::uint8_t>(v & 0xFF);
        const auto b = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        bytes.push_back(big_ ? b : a);
        bytes.push_back(big_ ? a : b);
    }
    void u32(std::uint32_t v) {
        u16(big_ ? v >> 16 : v & 0xFFFF);
        u16(big_ ? v & 0xFFFF : v >> 16);
    }
    // A SHORT value placed in the first two bytes of a value field.
    std::uint32_t short_field(std::uint16_t v) const { return big_ ? std::uint32_t{v} << 16 : v; }

    std::uint32_t directory(const std::vector<RawEntry>& entries, std::uint32_t next = 0) {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        u16(static_cast<std::uint32_t>(entries.size()));
        for (const RawEntry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            u32(e.field);
        }
        u32(next);
        return at;
    }
    std::uint32_t data(std::string_view raw) {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return at;
    }
    std::uint32_t end() const { return static_cast<std::uint32_t>(bytes.size()); }

    Bytes bytes;

private:
    bool big_;
};

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kAscii = 2;

TEST(ExifBlock, ReadsTheOrientationInBothByteOrders) {
    for (const bool big : {false, true}) {
        const Bytes block = test::exif_orientation_block(6, big);
        const auto read = ExifBlock::read(block);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->byte_order(), big ? ByteOrder::big_endian : ByteOrder::little_endian);
        EXPECT_EQ(orientation_value(*read), 6u);
    }
}

TEST(ExifBlock, ReadsTextsNumbersAndTheExifDirectoryOfThePrimaryImage) {
    for (const bool big : {false, true}) {
        BlockWriter w(big);
        // Primary directory at 8 with 4 entries: 2 + 4 × 12 + 4 = 54 bytes, so data starts at 62.
        const std::uint32_t make_at = 62;
        const std::uint32_t exif_at = make_at + 10;
        w.directory({{0x010F, kAscii, 10, make_at},
                     {0x0110, kAscii, 3, static_cast<std::uint32_t>(big ? 0x61620000u : 0x6261u)},  // "ab\0" inline
                     {0x0112, kShort, 1, w.short_field(8)},
                     {0x8769, kLong, 1, exif_at}});
        ASSERT_EQ(w.data(std::string_view("Canon  \0x\0", 10)), make_at);
        // EXIF directory with 3 entries (42 bytes): its two rationals follow it.
        const std::uint32_t values_at = exif_at + 2 + 3 * 12 + 4;
        ASSERT_EQ(w.directory({{0x829A, kRational, 1, values_at},
                               {0x829D, kRational, 1, values_at + 8},
                               {0xA002, kRational, 1, values_at}}),
                  exif_at);
        for (const std::uint32_t v : {1u, 250u, 28u, 10u}) {
            w.u32(v);
        }

        const auto block = ExifBlock::read(w.bytes);
        ASSERT_TRUE(block.has_value()) << block.error();
        EXPECT_EQ(block->find(Directory::primary, 0x010F)->ascii_strings(), (std::vector<std::string>{"Canon  ", "x"}));
        EXPECT_EQ(block->find(Directory::primary, 0x0110)->ascii_strings(), (std::vector<std::string>{"ab"}));
        EXPECT_EQ(orientation_value(*block), 8u);
        const auto exposure = block->find(Directory::exif, 0x829A)->rational();
        ASSERT_TRUE(exposure.has_value());
        EXPECT_EQ(exposure->numerator, 1u);
        EXPECT_EQ(exposure->denominator, 250u);
        EXPECT_EQ(block->find(Directory::exif, 0x829D)->rational()->numerator, 28u);
        // A dimension stored as a rational is not a whole number.
        EXPECT_FALSE(block->find(Directory::exif, 0xA002)->unsigned_value().has_value());
        EXPECT_EQ(block->find(Directory::primary, 0x829A), nullptr);
    }
}

TEST(ExifBlock, FollowsNoPointerBackToADirectoryAlreadyRead) {
    BlockWriter w(false);
    // The EXIF pointer leads back to the primary directory and is ignored; the GPS directory is read
    // once even though a pointer inside it leads back to itself.
    const std::uint32_t exif_at = 8 + 2 + 3 * 12 + 4;
    w.directory({{0x0112, kShort, 1, 3}, {0x8769, kLong, 1, 8}, {0x8825, kLong, 1, exif_at}});
    w.directory({{0xA005, kLong, 1, exif_at}, {0x8827, kShort, 1, 400}});
    const auto block = ExifBlock::read(w.bytes);
    ASSERT_TRUE(block.has_value()) << block.error();
    EXPECT_TRUE(block->fields(Directory::exif).empty());
    EXPECT_EQ(block->fields(Directory::gps).size(), 2u);
    EXPECT_TRUE(block->fields(Directory::interoperability).empty());
    EXPECT_EQ(orientation_value(*block), 3u);
}

TEST(ExifBlock, LeavesOutEntriesWhoseDataIsNotInsideTheBlock) {
    BlockWriter w(false);
    w.directory({{0x010F, kAscii, 100, 4000},                    // past the end
                 {0x829A, kRational, 0xFFFF'FFFF, 0xFFFF'FFF0},  // 32 GiB at 4 GiB: no wrap-around
                 {0x0132, 99, 1, 0},                             // a type that does not exist
                 {0x8769, kLong, 1, 9999},                       // a sub-directory past the end
                 {0x0112, kShort, 1, 1}});
    const auto block = ExifBlock::read(w.bytes);
    ASSERT_TRUE(block.has_value()) << block.error();
    ASSERT_EQ(block->fields(Directory::primary).size(), 2u);
    EXPECT_EQ(orientation_value(*block), 1u);
    EXPECT_TRUE(block->fields(Directory::exif).empty());
}

TEST(ExifBlock, RefusesABlockWithoutASoundHeaderAndPrimaryDirectory) {
    BlockWriter too_many(false);
    too_many.u16(500);  // 500 entries announced, none there
    Bytes far = test::exif_orientation_block(1);
    far[4] = 0xF0;
    struct Case {
        Bytes bytes;
        std::string_view expected;
    };
    const Case cases[] = {
        {{'I', 'I', 42, 0, 8, 0}, "bloc EXIF tronqué"},
        {{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, "ordre des octets EXIF inconnu"},
        {{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, "en-tête EXIF invalide"},
        {far, "répertoire EXIF principal hors du bloc"},
        {too_many.bytes, "répertoire EXIF principal hors du bloc"},
    };
    for (const auto& c : cases) {
        const auto read = ExifBlock::read(c.bytes);
        ASSERT_FALSE(read.has_value()) << c.expected;
        EXPECT_EQ(read.error(), c.expected);
    }
}

}  // namespace
}  // namespace zv::imaging::exif
