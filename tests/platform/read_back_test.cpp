#include "platform/read_back.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace zv::platform {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::vector<std::byte> patterned_bytes(std::size_t size) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::byte>((i * 131U + (i >> 12U)) & 0xFFU);
    }
    return bytes;
}

void write_whole(const Handle& file, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const auto written = write_handle(file, bytes);
        ASSERT_TRUE(written.has_value()) << error_text(written.error());
        bytes = bytes.subspan(*written);
    }
}

// Everything the read-back gives, asked for in pieces of `piece` bytes.
std::vector<std::byte> read_back_whole(ReadBack& read_back, std::size_t piece) {
    std::vector<std::byte> bytes;
    std::vector<std::byte> buffer(piece);
    for (;;) {
        const auto count = read_back.read(buffer);
        EXPECT_TRUE(count.has_value()) << error_text(count.error());
        if (!count || *count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }
}

class ReadBackTest : public testing::Test {
protected:
    // A new file of the temporary folder, written whole and flushed.
    Handle written_file(std::string_view name, std::span<const std::byte> bytes, OpenMode mode) {
        auto created = open_at(folder_, name, mode);
        EXPECT_TRUE(created.has_value()) << name;
        if (!created) {
            return Handle();
        }
        write_whole(*created, bytes);
        EXPECT_TRUE(flush_handle(*created).has_value()) << name;
        return std::move(*created);
    }

    test::TempDir temp_;
    Handle folder_ = *nt_open_path(temp_.path(), OpenMode::open_folder);
};

// Sizes around one sector and one block, read in pieces larger and smaller than a sector: the last
// block is short, and a piece may end inside a block.
TEST_F(ReadBackTest, GivesBackTheFlushedBytesWhateverTheSizeAndThePieces) {
    const std::size_t sizes[] = {0, 1, 4095, 4096, 4097, kMiB + 3};
    const std::size_t pieces[] = {kMiB, 1000};
    for (const std::size_t size : sizes) {
        for (const std::size_t piece : pieces) {
            const auto bytes = patterned_bytes(size);
            const std::string name = "copie-" + std::to_string(size) + "-" + std::to_string(piece) + ".bin";
            const Handle written = written_file(name, bytes, OpenMode::create_private_file);
            auto read_back = open_read_back(written);
            ASSERT_TRUE(read_back.has_value()) << error_text(read_back.error());
            EXPECT_TRUE(read_back_whole(*read_back, piece) == bytes) << "size " << size << ", pieces of " << piece;
        }
    }
}

// The pages dropped and asked for again beforehand, as a group's read-back does.
TEST_F(ReadBackTest, ReadsAFilePreparedBeforehand) {
    const auto bytes = patterned_bytes(kMiB + 3);
    const Handle written = written_file("groupe.bin", bytes, OpenMode::create_private_file);
    prepare_read_back(written);
    auto read_back = open_read_back(written, CachedPages::dropped_already);
    ASSERT_TRUE(read_back.has_value()) << error_text(read_back.error());
    EXPECT_TRUE(read_back_whole(*read_back, kMiB) == bytes);
}

// Whatever the writer last wrote itself, the read-back shows the file as it is now.
TEST_F(ReadBackTest, SeesBytesChangedBehindTheWritersBack) {
    const auto bytes = patterned_bytes(3 * 4096 + 17);
    const Handle written = written_file("partagee.bin", bytes, OpenMode::create_shared_file);
    {
        std::fstream other(temp_ / "partagee.bin", std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(other.is_open());
        other.seekp(4096 + 5);
        other.write("CHANGÉ", 7);
    }
    auto expected = bytes;
    const std::string_view changed = "CHANGÉ";
    std::ranges::transform(changed, expected.begin() + 4096 + 5, [](char c) { return static_cast<std::byte>(c); });
    auto read_back = open_read_back(written);
    ASSERT_TRUE(read_back.has_value()) << error_text(read_back.error());
    const auto seen = read_back_whole(*read_back, kMiB);
    EXPECT_TRUE(seen == expected);
    EXPECT_FALSE(seen == bytes);
}

}  // namespace
}  // namespace zv::platform
