#pragma once

// Reading a flushed file back to verify it: the bytes must come from the storage, not from the
// memory that still holds what was written.

#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zv::platform {

// Whether the written file's cached pages are still to be dropped, or were dropped and asked from
// the storage again already by prepare_read_back.
enum class CachedPages : std::uint8_t { drop, dropped_already };

// Drops a flushed file's cached pages and asks the storage for them without waiting, so that the
// read-backs of several files overlap; open_read_back(file, CachedPages::dropped_already) then
// reads them. Nothing to do on Windows, where the read-back handle reads around the cache.
void prepare_read_back(const Handle& written) noexcept;

// A flushed file read back from its first byte, from the storage rather than from memory. On Linux
// it reads through the written handle itself, whose cached pages were dropped; on Windows through a
// second handle to the same file that bypasses the cache, in blocks aligned to the volume's
// sectors. The written handle stays open and in place while this reads.
class ReadBack {
public:
    ReadBack(ReadBack&&) noexcept;
    ReadBack& operator=(ReadBack&&) noexcept;
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;
    ~ReadBack();

    // Reads up to buffer.size() next bytes; 0 at the end of the file.
    IoResult<std::size_t> read(std::span<std::byte> buffer);

    struct State;

private:
    friend IoResult<ReadBack> open_read_back(const Handle& written, CachedPages pages);
    explicit ReadBack(std::unique_ptr<State> state) noexcept;

    std::unique_ptr<State> state_;
};

IoResult<ReadBack> open_read_back(const Handle& written, CachedPages pages = CachedPages::drop);

}  // namespace zv::platform
