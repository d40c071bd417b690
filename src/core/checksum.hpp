#pragma once

#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"
#include "platform/read_back.hpp"
#include "platform/sha256_engine.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zv::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-256 over the system's engine (platform/sha256_engine.hpp). The caller owns it,
// feeds it, and finishes it once.
class RunningSha256 {
public:
    void update(std::span<const std::byte> bytes);
    void update(std::string_view bytes);
    // The digest of every byte fed so far; the hash must not be fed or finished again.
    Sha256Digest finish();

private:
    platform::Sha256Engine engine_;
};

Sha256Digest sha256_bytes(std::span<const std::byte> bytes);
Sha256Digest sha256_bytes(std::string_view bytes);

// Feeds the 8 bytes of the number, least significant first.
void sha256_write_u64(RunningSha256& hash, std::uint64_t value);
void sha256_write_bytes(RunningSha256& hash, std::span<const std::byte> bytes);
void sha256_write_bytes(RunningSha256& hash, std::string_view bytes);

// 64 lower-case hexadecimal digits, two per byte in order: the one text form in which checksums
// are stored and compared.
std::string to_hex(const Sha256Digest& digest);

// ---- files ------------------------------------------------------------------------------------

// Files are read in blocks of this size: large enough that the system's read-ahead and the hash
// run at full speed, small enough to stay in the CPU caches.
inline constexpr std::size_t kFileBlockBytes = std::size_t{1} << 20;

// The first bytes of every file are hashed on the reading thread: for a file this small, handing
// its blocks to a helper costs more than the overlap saves. The rest of a larger file is hashed
// by a helper thread while the next block is read.
inline constexpr std::size_t kInlineHashBytes = 4 * kFileBlockBytes;

struct StreamedContent {
    Sha256Digest digest{};
    std::uint64_t bytes = 0;
};

// Receives each block of a streamed file, in order; an error stops the reading.
using BlockSink = std::function<platform::IoResult<void>(std::span<const std::byte> block)>;

// The one reading loop of the file-safety code: reads an open file once from its first byte and
// hashes it; the sink (when given) takes each block once it is hashed or handed to the hash.
// Beyond kInlineHashBytes, a helper thread hashes each block while the next one is read and the
// sink takes the current one. Neither blocks nor helpers are made per call: both are kept for the
// life of the process and lent to one file at a time. The
// file position is left at 0, so that the caller can read the file again.
platform::IoResult<StreamedContent> stream_file(const platform::Handle& file, const BlockSink& sink = {});

// The digest of a flushed file read back from the storage rather than from memory
// (platform::open_read_back), by the same reading loop; the written handle's position is left at 0.
// The one read-back of every verified copy and write.
platform::IoResult<Sha256Digest> hash_read_back(const platform::Handle& written,
                                                platform::CachedPages pages = platform::CachedPages::drop);

// The digest of an open file's whole content; the position is left at 0.
platform::IoResult<Sha256Digest> hash_handle(const platform::Handle& file);

// The checksum of an open file, read from its first byte; the position is left at 0.
platform::IoResult<std::string> sha256_handle(const platform::Handle& file);

// The checksum of a file opened by the safe open, which keeps its folders pinned while it is read;
// a data stream added while the file was read is refused.
platform::IoResult<std::string> sha256_regular_file(const std::filesystem::path& path);

// Whether two files have the same content, each read through the safe open.
platform::IoResult<bool> compare_file_contents(const std::filesystem::path& first, const std::filesystem::path& second);

// The checksum of a file opened by the safe open; the folders are released before the reading, and
// the file's streams are checked once, at the opening.
platform::IoResult<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace zv::core
