#pragma once

// The verdict on one backup destination before anything is copied to it: room for the copy plus a
// reserve, a file system able to hold the largest file, and what can be said of the physical
// support. A blocked destination receives no copy; a warning says what could not be proven.

#include "core/path_guard.hpp"
#include "json/field.hpp"
#include "platform/volume_facts.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kStorageReady = "ready";
inline constexpr std::string_view kStorageWarning = "warning";
inline constexpr std::string_view kStorageBlocked = "blocked";

inline constexpr std::uint64_t kStorageReserveBytes = 64ULL << 20;  // plus 1 % of the bytes to copy
inline constexpr std::uint64_t kLargeFileBytes = 4ULL << 30;        // this size or more is "large"

struct StorageCheck {
    std::string path;  // the destination as given, in display form
    std::optional<std::uint64_t> free_bytes;
    std::uint64_t required_bytes = 0;  // bytes to copy plus the reserve
    std::optional<std::string> file_system;
    std::vector<std::uint32_t> disk_numbers;
    std::string status;  // kStorageReady, kStorageWarning or kStorageBlocked
    std::string message;

    friend bool operator==(const StorageCheck&, const StorageCheck&) = default;

    static constexpr std::string_view json_name = "StorageCheck";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&StorageCheck::path>("path"), json::field<&StorageCheck::free_bytes>("freeBytes"),
        json::field<&StorageCheck::required_bytes>("requiredBytes"),
        json::field<&StorageCheck::file_system>("fileSystem"), json::field<&StorageCheck::disk_numbers>("diskNumbers"),
        json::field<&StorageCheck::status>("status"), json::field<&StorageCheck::message>("message"));
};

// The facts of the destination's volume, read through the held folder of its chain, so that a
// destination of any depth is measured. A failure gives its display text.
std::expected<platform::VolumeFacts, std::string> read_destination_volume(const DirectoryChain& destination);

// The same for a destination named by its path: it must exist, and is pinned while they are read.
std::expected<platform::VolumeFacts, std::string> read_destination_volume(const std::filesystem::path& destination);

// The bytes to copy plus the reserve (64 MiB and 1 % of the bytes, rounded up; none for nothing to
// copy), or nothing when the sum does not fit in 64 bits.
std::optional<std::uint64_t> bytes_needed_with_reserve(std::uint64_t bytes_to_copy);

StorageCheck check_destination_storage(const std::filesystem::path& destination, const platform::VolumeFacts& facts,
                                       std::uint64_t bytes_to_copy, std::uint64_t largest_file);

StorageCheck blocked_storage_check(const std::filesystem::path& destination, std::string message);

// Compares every pair of destinations of one backup: two folders are never called independent
// supports, so each check of a pair becomes at least a warning and says why.
void mark_shared_destinations(std::span<StorageCheck> checks);

}  // namespace zv::core
