// Hostile bytes that claim more memory than the decoder may take: a chunk length, a profile table.
// Decoding them fails with the decoder's usual refusal, without the memory ever being taken.

#include "imaging/allocation.hpp"
#include "imaging/decode.hpp"
#include "imaging/decoders.hpp"
#include "imaging/picture_fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace zv::imaging {
namespace {

using test::Bytes;
using ::testing::StartsWith;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

void put_big32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_chunk(Bytes& out, std::string_view type, const Bytes& data) {
    put_big32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_big32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// The signature and the header of a 1 × 1 RGB picture.
Bytes png_start() {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(out, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    return out;
}

// 51 bytes: a 1 × 1 picture whose next chunk claims 2 GiB − 1 bytes and holds ten.
Bytes png_claiming_two_gib(std::string_view chunk_type) {
    Bytes out = png_start();
    put_big32(out, 0x7FFF'FFFF);
    out.insert(out.end(), chunk_type.begin(), chunk_type.end());
    const std::string_view keyword("Comment\0\0\0", 10);
    out.insert(out.end(), keyword.begin(), keyword.end());
    return out;
}

// How far the resident memory of a forked child rose while it did the work, in MiB (at most 255):
// the test's own process never holds what the work takes.
int resident_growth_mib(const std::function<void()>& work) {
    const auto status_kib = [](std::string_view field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with(field)) {
                std::istringstream value(line.substr(field.size() + 1));
                std::uint64_t kib = 0;
                value >> kib;
                return kib;
            }
        }
        return std::uint64_t{0};
    };
    const pid_t child = fork();
    if (child == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const std::uint64_t before = status_kib("VmRSS:");
        work();
        const std::uint64_t peak = status_kib("VmHWM:");
        _exit(static_cast<int>(std::min<std::uint64_t>((peak - std::min(peak, before)) / kKiB, 255)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostileBytes, APngChunkClaimingTwoGibibytesIsRefusedWithoutTakingThem) {
    for (const std::string_view type : {"zTXt", "iTXt", "tEXt", "sPLT", "iCCP", "eXIf", "vpAg"}) {
        const Bytes png = png_claiming_two_gib(type);
        ASSERT_EQ(png.size(), 51u);

        const auto decoded = decode_qualified_image(png);
        ASSERT_FALSE(decoded.has_value()) << type;
        EXPECT_EQ(decoded.error(), "Données PNG tronquées") << type;

        CodecMemory memory(codec::kMaxAllocation);
        EXPECT_FALSE(codec::open_png(png, memory).has_value()) << type;
        EXPECT_LT(memory.peak(), 256 * kKiB) << type;
        EXPECT_EQ(memory.held(), 0u) << type << ": every block given back";
    }
    const int growth = resident_growth_mib([] { (void)decode_qualified_image(png_claiming_two_gib("zTXt")); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 64);
}

TEST(HostileBytes, APngsTextAndUnknownChunksArePassedOverUnread) {
    Bytes png = png_start();
    const Bytes text(4 * kMiB, 'a');
    put_chunk(png, "tEXt", text);
    put_chunk(png, "vpAg", text);
    const Bytes whole = test::make_png(test::solid_picture(1, 1, 10, 20, 30));
    // The picture's own data chunk and end, after the chunks of no use to the decode.
    png.insert(png.end(), whole.begin() + static_cast<std::ptrdiff_t>(png_start().size()), whole.end());

    const auto decoded = decode_qualified_image(png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->rgb, (std::vector<std::uint8_t>{10, 20, 30}));
    CodecMemory memory(codec::kMaxAllocation);
    {
        auto decoder = codec::open_png(png, memory);
        ASSERT_TRUE(decoder.has_value()) << decoder.error();
        ASSERT_TRUE((*decoder)->decode().has_value());
    }
    EXPECT_LT(memory.peak(), 256 * kKiB);
    EXPECT_EQ(memory.held(), 0u);
}

// An RGB display profile whose colour table (A2B0, 16-bit) claims 255 grid points on each of three
// inputs for fifteen outputs: about 500 MB that the profile's few hundred bytes do not hold.
Bytes profile_claiming_a_huge_table() {
    Bytes tag = {'m', 'f', 't', '2', 0, 0, 0, 0, 3, 15, 255, 0};
    for (const std::uint32_t diagonal : {1u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 1u}) {
        put_big32(tag, diagonal << 16);
    }
    tag.insert(tag.end(), {0, 2, 0, 2});  // two entries in each input and output curve
    tag.resize(tag.size() + 64, 0);
    constexpr std::uint32_t tag_at = 128 + 4 + 12;
    Bytes profile;
    put_big32(profile, tag_at + static_cast<std::uint32_t>(tag.size()));
    for (const std::string_view field : {"lcms", "\x04\x20\0\0", "mntr", "RGB ", "XYZ "}) {
        profile.insert(profile.end(), field.begin(), field.begin() + 4);
    }
    profile.resize(36, 0);  // creation date
    profile.insert(profile.end(), {'a', 'c', 's', 'p'});
    profile.resize(68, 0);  // platform, flags, maker, model, attributes, intent
    for (const std::uint32_t d50 : {63190u, 65536u, 54061u}) {
        put_big32(profile, d50);
    }
    profile.resize(128, 0);
    put_big32(profile, 1);
    profile.insert(profile.end(), {'A', '2', 'B', '0'});
    put_big32(profile, tag_at);
    put_big32(profile, static_cast<std::uint32_t>(tag.size()));
    profile.insert(profile.end(), tag.begin(), tag.end());
    return profile;
}

TEST(HostileBytes, AProfileClaimingAHugeTableIsRefusedWithoutTakingIt) {
    test::JpegFixture fixture;
    fixture.width = 8;
    fixture.height = 8;
    fixture.samples = test::solid_picture(8, 8, 100, 150, 200).rgb;
    fixture.icc = profile_claiming_a_huge_table();
    const Bytes jpeg = test::make_jpeg(fixture);

    const auto decoded = decode_qualified_image(jpeg);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_THAT(decoded.error(), StartsWith("Conversion ICC impossible : "));
    const int growth = resident_growth_mib([&jpeg] { (void)decode_qualified_image(jpeg); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 64);

    // A sound profile still converts inside the same limit.
    fixture.icc = test::srgb_profile();
    const auto sound = decode_qualified_image(test::make_jpeg(fixture));
    EXPECT_TRUE(sound.has_value()) << sound.error();
}

TEST(CodecMemory, CountsEveryBlockUntilItIsGivenBackAndRefusesPastItsLimit) {
    CodecMemory memory(1000);
    void* first = CodecMemory::allocate(&memory, 600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CodecMemory::allocate(&memory, 401), nullptr);
    void* second = CodecMemory::allocate(&memory, 400);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(memory.held(), 1000u);
    EXPECT_EQ(CodecMemory::size_of(second), 400u);
    CodecMemory::release(first);
    EXPECT_EQ(memory.held(), 400u);
    EXPECT_EQ(memory.peak(), 1000u);
    // A block counted by no one is given back without touching any count.
    void* uncounted = CodecMemory::allocate(nullptr, 5000);
    ASSERT_NE(uncounted, nullptr);
    CodecMemory::release(uncounted);
    CodecMemory::release(second);
    CodecMemory::release(nullptr);
    EXPECT_EQ(memory.held(), 0u);
}

}  // namespace
}  // namespace zv::imaging
