#pragma once

// The bytes a container is read from: a file held open by the path guard, or bytes in memory (the
// fuzz target's input). The demuxer reads and seeks only through this, never by a path.

#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zv::media {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to buffer.size() bytes at the position; 0 at the end.
    virtual platform::IoResult<std::size_t> read(std::span<std::byte> buffer) = 0;
    // Moves the position to `offset` bytes from the start.
    virtual platform::IoResult<void> seek(std::uint64_t offset) = 0;
    // The number of bytes; nothing when it cannot be known.
    virtual std::optional<std::uint64_t> size() const = 0;
};

// A file opened for reading, borrowed: the handle must outlive the source.
class HandleSource final : public ByteSource {
public:
    explicit HandleSource(const platform::Handle& file) : file_(file) {}

    platform::IoResult<std::size_t> read(std::span<std::byte> buffer) override;
    platform::IoResult<void> seek(std::uint64_t offset) override;
    std::optional<std::uint64_t> size() const override;

private:
    const platform::Handle& file_;
};

// Bytes in memory, borrowed.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}

    platform::IoResult<std::size_t> read(std::span<std::byte> buffer) override;
    platform::IoResult<void> seek(std::uint64_t offset) override;
    std::optional<std::uint64_t> size() const override { return bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;
};

}  // namespace zv::media
