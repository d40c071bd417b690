#pragma once

// The answer records of the Windows directory and stream queries, read byte by byte as the system
// lays them out (little-endian). Kept apart from the calls so that every rule about a malformed
// answer is tested on prepared bytes, on any system.

#include "platform/io_error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::platform {

// One record of a directory query (class FileDirectoryInformation).
struct NativeDirectoryRecord {
    std::u16string name;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::int64_t last_write = 0;  // 100 ns steps since 1601
};

inline constexpr std::size_t kNativeAnswerBytes = 65536;

inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kAttributeOffline = 0x1000;

// The records of one answer, "." and ".." left out, in the answer's order. A truncated record, a
// bad offset or name length, or a name that is not one plain component fails the whole answer.
IoResult<std::vector<NativeDirectoryRecord>> read_directory_records(std::span<const std::byte> answer);

// Refuses a stream answer (class FileStreamInformation) that names any stream besides the unnamed
// data stream "::$DATA"; a malformed answer is refused too.
IoResult<void> refuse_named_streams(std::span<const std::byte> answer);

}  // namespace zv::platform
