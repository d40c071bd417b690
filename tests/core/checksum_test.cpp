/*
 * Tests the SHA-256 helpers against known digests, for in-memory bytes, an incremental hasher,
 * whole files and open handles. The file tests write files whose sizes straddle kFileBlockBytes
 * and kInlineHashBytes and compare each result with sha256_bytes over the same content.
 * stream_file is checked to deliver every block to its sink in order, to stop at the first sink
 * error, and to keep each file's digest separate when several threads hash at once. It also checks
 * refusal of links, FIFOs, folders and files with user attributes, that hashing leaves the read
 * position at the start, and file comparison.
 */
#include "core/checksum.hpp"

#include "core/path_guard.hpp"
#include "core/file_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zv::core {
namespace {

// Expected hex digests of the empty input and of "abc", used as fixed reference values below.
constexpr std::string_view kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::string_view kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256Bytes, MatchesPublishedVectors) {
    EXPECT_EQ(to_hex(sha256_bytes(std::string_view{})), kEmptySha256);
    EXPECT_EQ(to_hex(sha256_bytes(std::string_view{"abc"})), kAbcSha256);
}

TEST(RunningSha256, HashesTheConcatenationOfWhatIsFed) {
    RunningSha256 hash;
    sha256_write_bytes(hash, std::string_view{"ab"});
    sha256_write_bytes(hash, std::string_view{"c"});
    EXPECT_EQ(to_hex(hash.finish()), kAbcSha256);
}

// 60 bytes plus the 8-byte number make 68, so the number's bytes cross the 64-byte SHA-256 block
// boundary.
TEST(RunningSha256, FeedsNumbersLeastSignificantByteFirstAcrossABlockBoundary) {
    const std::string sixty(60, 'x');
    RunningSha256 hash;
    sha256_write_bytes(hash, sixty);
    sha256_write_u64(hash, 0x0102030405060708ULL);
    // The u64 0x0102030405060708 must be fed as 08 07 06 05 04 03 02 01, least significant byte
    // first.
    const std::string expected_input = sixty + std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    EXPECT_EQ(hash.finish(), sha256_bytes(expected_input));
}

// Bytes that depend on their offset and on the seed, so that a lost, doubled or swapped block
// changes the digest.
std::string digest_pattern(std::size_t size, unsigned seed = 0) {
    // Values stay within 0..250 because of the modulo; adding i / kFileBlockBytes makes equal
    // offsets in different blocks differ, e.g. i = 0 gives 0 but i = kFileBlockBytes gives a
    // different byte.
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 131 + i / kFileBlockBytes + seed * 17) % 251);
    }
    return content;
}

// Turns an open failure into an exception so that a test, or a test thread, stops instead of
// hashing nothing.
platform::Handle open_file(const std::filesystem::path& path) {
    auto pinned = open_regular_file(path, platform::OpenMode::read_existing_file);
    if (!pinned) {
        throw std::runtime_error(platform::error_text(pinned.error()));
    }
    // Moves the handle out of the pinned result, which is destroyed on return.
    return std::move(pinned->file());
}

TEST(Sha256File, MatchesTheDigestOfTheBytesAroundTheBlockAndHelperSizes) {
    const test::TempDir dir;
    // Zero, exact multiples, one byte past, and partial trailing blocks on both sides of
    // kInlineHashBytes.
    const std::size_t sizes[] = {0,
                                 kFileBlockBytes,
                                 kFileBlockBytes + 1,
                                 3 * kFileBlockBytes + 17,
                                 kInlineHashBytes,
                                 kInlineHashBytes + 1,
                                 kInlineHashBytes + 2 * kFileBlockBytes + 17};
    for (const std::size_t size : sizes) {
        const std::string content = digest_pattern(size);
        const auto file = dir.write(std::to_string(size) + ".bin", content);
        const auto checksum = sha256_file(file);
        ASSERT_TRUE(checksum.has_value()) << size;
        EXPECT_EQ(*checksum, to_hex(sha256_bytes(content))) << size;
    }
}

TEST(StreamFile, HandsEveryBlockToTheSinkInOrderWithAndWithoutTheHelper) {
    const test::TempDir dir;
    // One size below kInlineHashBytes and one above it by three blocks plus a 17-byte partial
    // block.
    for (const std::size_t size : {kInlineHashBytes - 5, kInlineHashBytes + 3 * kFileBlockBytes + 17}) {
        const std::string content = digest_pattern(size, 1);
        const auto file = open_file(dir.write(std::to_string(size) + ".bin", content));
        std::string received;
        const auto streamed = stream_file(file, [&](std::span<const std::byte> block) -> platform::IoResult<void> {
            received.append(reinterpret_cast<const char*>(block.data()), block.size());
            return {};
        });
        ASSERT_TRUE(streamed.has_value()) << size;
        EXPECT_EQ(streamed->bytes, size);
        EXPECT_EQ(streamed->digest, sha256_bytes(content)) << size;
        // Compared with == so that a failure does not print both whole contents.
        EXPECT_TRUE(received == content) << size;
    }
}

TEST(StreamFile, ASinkErrorStopsTheReadingAndLeavesTheNextFileHashedRight) {
    const test::TempDir dir;
    const std::string content = digest_pattern(kInlineHashBytes + 4 * kFileBlockBytes, 2);
    const auto file = open_file(dir.write("clip.mp4", content));
    std::size_t blocks = 0;
    const auto stopped = stream_file(file, [&](std::span<const std::byte>) -> platform::IoResult<void> {
        // Fails on the second block past the kInlineHashBytes portion; the count check below shows
        // the sink is not called again.
        if (++blocks == kInlineHashBytes / kFileBlockBytes + 2) {
            return std::unexpected(platform::IoError::own(platform::IoErrorKind::write_zero, "disque plein"));
        }
        return {};
    });
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(platform::error_text(stopped.error()), "disque plein");
    EXPECT_EQ(blocks, kInlineHashBytes / kFileBlockBytes + 2) << "no block after the error";
    // The helper that hashed the interrupted file serves the next one as if new.
    for (int again = 0; again < 3; ++again) {
        // Hashed three times over the same handle, each result must match the full content, so
        // nothing from the interrupted stream carries over.
        EXPECT_EQ(hash_handle(file).value(), sha256_bytes(content));
    }
}

TEST(StreamFile, GivesEachFileItsOwnDigestWhileSeveralThreadsHashAtOnce) {
    const test::TempDir dir;
    constexpr unsigned thread_count = 4;
    std::vector<std::string> contents;
    std::vector<std::filesystem::path> files;
    for (unsigned t = 0; t < thread_count; ++t) {
        // Each thread gets a different size and seed, so a digest landing in the wrong thread
        // would not match.
        contents.push_back(digest_pattern(kInlineHashBytes + (t + 1) * kFileBlockBytes + t, t + 3));
        files.push_back(dir.write(std::to_string(t) + ".mp4", contents.back()));
    }
    std::vector<std::vector<Sha256Digest>> digests(thread_count);
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                const auto file = open_file(files[t]);
                for (int round = 0; round < 4; ++round) {
                    // value_or keeps an error from throwing inside the thread.
                    digests[t].push_back(hash_handle(file).value_or(Sha256Digest{}));
                }
            });
        }
    }
    for (unsigned t = 0; t < thread_count; ++t) {
        EXPECT_EQ(digests[t], std::vector<Sha256Digest>(4, sha256_bytes(contents[t]))) << t;
    }
}

TEST(Sha256File, RefusesWhatIsNotAPlainFileWithoutReadingIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    const test::TempDir dir;
    // Builds a file reached through a folder symlink, a symlink to a file, a FIFO, a folder, and a
    // file carrying a user attribute.
    const auto real = dir.write("reel/a.jpg", "photo");
    std::filesystem::create_directory_symlink(dir / "reel", dir / "lien");
    std::filesystem::create_symlink(real, dir / "raccourci.jpg");
    test::make_fifo(dir / "tube");
    const auto tagged = dir.write("marque.jpg", "photo");
    // Asserted because the last case needs the attribute to be set.
    ASSERT_TRUE(test::set_user_xattr(tagged)) << "the temporary folder refuses user attributes";

    struct Case {
        std::filesystem::path path;
        std::string_view message_start;
    };
    const Case cases[] = {
        {dir / "lien" / "a.jpg", "Lien, jonction ou fichier hors ligne refusé : "},
        {dir / "raccourci.jpg", "Lien, jonction ou fichier hors ligne refusé : "},
        {dir / "tube", "Fichier spécial ou lien refusé"},  // a FIFO: must not wait for a writer
        {dir / "reel", "Is a directory"},
        {tagged, "Flux alternatifs Windows : copie complète non prise en charge, original conservé"},
    };
    for (const auto& c : cases) {
        // Each path must fail, with an error whose text starts with the expected message.
        const auto checksum = sha256_file(c.path);
        ASSERT_FALSE(checksum.has_value()) << c.path;
        EXPECT_TRUE(platform::error_text(checksum.error()).starts_with(c.message_start))
            << c.path << ": " << platform::error_text(checksum.error());
    }
#endif
}

TEST(Sha256Handle, LeavesThePositionAtTheStart) {
    const test::TempDir dir;
    const auto file = dir.write("a.txt", "abc");
    auto pinned = open_regular_file(file, platform::OpenMode::read_existing_file);
    ASSERT_TRUE(pinned.has_value());
    ASSERT_EQ(sha256_handle(pinned->file()).value(), kAbcSha256);
    std::array<std::byte, 8> buffer{};
    // The file holds 3 bytes and the buffer 8, so reading all 3 shows the position went back to
    // the start.
    EXPECT_EQ(platform::read_handle(pinned->file(), buffer).value(), 3U);
}

TEST(CompareFileContents, TellsEqualFromDifferentContent) {
    const test::TempDir dir;
    const auto a = dir.write("a", "même contenu");
    const auto b = dir.write("sous/b", "même contenu");
    // Differs from a only in the case of its last letter.
    const auto c = dir.write("c", "même contenU");
    EXPECT_TRUE(compare_file_contents(a, b).value());
    EXPECT_FALSE(compare_file_contents(a, c).value());
    // A missing file yields an error rather than false.
    EXPECT_FALSE(compare_file_contents(a, dir / "absent").has_value());
}

}  // namespace
}  // namespace zv::core
