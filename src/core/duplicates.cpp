#include "core/duplicates.hpp"

#include "core/checksum.hpp"
#include "core/folder_walk.hpp"
#include "core/path_guard.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace zv::core {

namespace {

using Paths = std::vector<std::filesystem::path>;

std::unexpected<std::string> io_failure(platform::IoError error) {
    return std::unexpected(platform::error_text(std::move(error)));
}

// Files by size, keeping only the sizes that more than one file has; each list stays in walk order.
std::expected<std::unordered_map<std::uint64_t, Paths>, std::string> files_of_shared_size(const Paths& files) {
    std::unordered_map<std::uint64_t, Paths> by_size;
    for (const auto& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error) {
            return io_failure(platform::IoError::from_os(error.value()));
        }
        by_size[size].push_back(file);
    }
    std::erase_if(by_size, [](const auto& entry) { return entry.second.size() < 2; });
    return by_size;
}

// Files of equal size and different content usually differ in their first bytes: comparing a
// digest of those first tells most of them apart after one small read each, so that only files
// that may be equal are read whole. The groups found are the same as with whole digests alone.
constexpr std::size_t kPrefixBytes = 64 * 1024;

// A digest of the file's first kPrefixBytes (or all of it when shorter), read through the safe open.
std::expected<std::string, std::string> prefix_digest(const std::filesystem::path& file) {
    auto pinned = open_regular_file(file, platform::OpenMode::read_existing_file);
    if (!pinned) {
        return io_failure(std::move(pinned.error()));
    }
    std::vector<std::byte> bytes(kPrefixBytes);
    std::size_t total = 0;
    while (total < bytes.size()) {
        const auto read = platform::read_handle(pinned->file(), std::span(bytes).subspan(total));
        if (!read) {
            return io_failure(read.error());
        }
        if (*read == 0) {
            break;
        }
        total += *read;
    }
    return to_hex(sha256_bytes(std::span(bytes).first(total)));
}

// Groups the files by a digest, keeping only the digests that more than one file has; each list
// stays in walk order.
using SharedDigests = std::vector<std::pair<std::string, Paths>>;

template <class Digest>
std::expected<SharedDigests, std::string> files_of_shared_digest(const Paths& files, Digest digest) {
    std::unordered_map<std::string, Paths> by_digest;
    for (const auto& file : files) {
        auto digested = digest(file);
        if (!digested) {
            return std::unexpected(std::move(digested.error()));
        }
        by_digest[*digested].push_back(file);
    }
    SharedDigests shared;
    for (auto& [digested, same] : by_digest) {
        if (same.size() > 1) {
            shared.emplace_back(digested, std::move(same));
        }
    }
    return shared;
}

std::expected<std::string, std::string> whole_digest(const std::filesystem::path& file) {
    auto checksum = sha256_file(file);
    if (!checksum) {
        return io_failure(std::move(checksum.error()));
    }
    return std::move(*checksum);
}

DuplicateGroup group_of(std::uint64_t size, std::string checksum, const Paths& same) {
    // The walk lists files in ascending path order, component by component; each group keeps it.
    DuplicateGroup group{std::move(checksum), size, same.size(), (same.size() - 1) * size, {}};
    for (const auto& file : same) {
        group.files.push_back(platform::display_path(file));
    }
    return group;
}

// The groups of identical content among files of one size.
std::expected<std::vector<DuplicateGroup>, std::string> groups_of_one_size(std::uint64_t size, const Paths& files) {
    SharedDigests candidates{{std::string(), files}};
    if (size > kPrefixBytes) {
        auto same_start = files_of_shared_digest(files, prefix_digest);
        if (!same_start) {
            return std::unexpected(std::move(same_start.error()));
        }
        candidates = std::move(*same_start);
    }
    std::vector<DuplicateGroup> groups;
    for (const auto& [start, candidate] : candidates) {
        auto identical = files_of_shared_digest(candidate, whole_digest);
        if (!identical) {
            return std::unexpected(std::move(identical.error()));
        }
        for (const auto& [checksum, same] : *identical) {
            groups.push_back(group_of(size, checksum, same));
        }
    }
    return groups;
}

}  // namespace

std::expected<DuplicateReport, std::string> scan_duplicate_groups(const std::filesystem::path& folder) {
    auto files = inventory_folder_strict(folder);
    if (!files) {
        return io_failure(std::move(files.error()));
    }
    auto by_size = files_of_shared_size(*files);
    if (!by_size) {
        return std::unexpected(std::move(by_size.error()));
    }
    DuplicateReport report;
    report.total_files = files->size();
    for (const auto& [size, same_size] : *by_size) {
        auto groups = groups_of_one_size(size, same_size);
        if (!groups) {
            return std::unexpected(std::move(groups.error()));
        }
        std::ranges::move(*groups, std::back_inserter(report.groups));
    }
    // Largest saving first; among equal savings the first file's path decides, so that a second
    // analysis of an unchanged folder lists its groups in the same order.
    std::ranges::sort(report.groups, [](const DuplicateGroup& a, const DuplicateGroup& b) {
        if (a.recoverable_bytes != b.recoverable_bytes) {
            return a.recoverable_bytes > b.recoverable_bytes;
        }
        return a.files.front() < b.files.front();
    });
    for (const auto& group : report.groups) {
        report.redundant_files += group.count - 1;
        report.recoverable_bytes += group.recoverable_bytes;
    }
    report.duplicate_groups = report.groups.size();
    return report;
}

}  // namespace zv::core
