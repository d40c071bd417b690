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
        const Bytes png = test::png_claiming_two_gib(type);
        ASSERT_EQ(png.size(), 51u);

        const auto decoded = decode_qualified_image(png);
        ASSERT_FALSE(decoded.has_value()) << type;
        EXPECT_EQ(decoded.error(), "Données PNG tronquées") << type;

        CodecMemory memory(codec::kMaxAllocation);
        EXPECT_FALSE(codec::open_png(png, memory).has_value()) << type;
        EXPECT_LT(memory.peak(), 256 * kKiB) << type;
        EXPECT_EQ(memory.held(), 0u) << type << ": every block given back";
    }
    const int growth = resident_growth_mib([] { (void)decode_qualified_image(test::png_claiming_two_gib("zTXt")); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 64);
}

TEST(HostileBytes, APngsTextAndUnknownChunksArePassedOverUnread) {
    Bytes png = test::png_start();
    const Bytes text(4 * kMiB, 'a');
    test::put_png_chunk(png, "tEXt", text);
    test::put_png_chunk(png, "vpAg", text);
    const Bytes whole = test::make_png(test::solid_picture(1, 1, 10, 20, 30));
    // The picture's own data chunk and end, after the chunks of no use to the decode.
    png.insert(png.end(), whole.begin() + static_cast<std::ptrdiff_t>(test::png_start().size()), whole.end());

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

TEST(HostileBytes, AProfileClaimingATableItDoesNotHoldIsRefusedWithoutTakingIt) {
    test::JpegFixture fixture;
    fixture.width = 8;
    fixture.height = 8;
    fixture.samples = test::solid_picture(8, 8, 100, 150, 200).rgb;
    struct Claim {
        std::uint8_t grid;
        std::uint8_t outputs;
        const char* what;
    };
    for (const Claim claim : {Claim{255, 15, "about 500 MB, past any decode"},
                              Claim{217, 5, "about 100 MB, within a decode's own limit"}}) {
        fixture.icc = test::profile_claiming_a_table(claim.grid, claim.outputs);
        const Bytes jpeg = test::make_jpeg(fixture);

        const auto decoded = decode_qualified_image(jpeg);
        ASSERT_FALSE(decoded.has_value()) << claim.what;
        EXPECT_THAT(decoded.error(), StartsWith("Conversion ICC impossible : ")) << claim.what;
        const int growth = resident_growth_mib([&jpeg] { (void)decode_qualified_image(jpeg); });
        EXPECT_GE(growth, 0) << claim.what;
        EXPECT_LT(growth, 24) << claim.what;
    }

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
