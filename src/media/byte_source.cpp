/*
 * Carries out the two byte sources. A file source passes each read and seek to the platform's
 * handle calls and takes its size from the handle's attributes. A memory source copies from its
 * borrowed bytes at a position it keeps itself.
 */
#include "media/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace zv::media {

platform::IoResult<std::size_t> HandleSource::read(std::span<std::byte> buffer) {
    return platform::read_handle(file_, buffer);
}

platform::IoResult<void> HandleSource::seek(std::uint64_t offset) { return platform::seek_handle(file_, offset); }

std::optional<std::uint64_t> HandleSource::size() const {
    auto attributes = platform::handle_attributes(file_);
    if (!attributes) {
        return std::nullopt;
    }
    return attributes->size;
}

platform::IoResult<std::size_t> MemorySource::read(std::span<std::byte> buffer) {
    // position_ never passes the end, because seek clamps it, so at the end count is 0 and the
    // read gives 0.
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    if (count > 0) {
        std::memcpy(buffer.data(), bytes_.data() + position_, count);
    }
    position_ += count;
    return count;
}

// A position past the end reads as the end, as a file's would: the next read gives 0.
platform::IoResult<void> MemorySource::seek(std::uint64_t offset) {
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    return {};
}

}  // namespace zv::media
