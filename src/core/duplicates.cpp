#include "core/duplicates.hpp"

#include "core/checksum.hpp"
#include "core/folder_walk.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <iterator>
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

// The groups of identical content among files of one size; files are read one after another.
std::expected<std::vector<DuplicateGroup>, std::string> groups_of_one_size(std::uint64_t size, const Paths& files) {
    std::unordered_map<std::string, Paths> by_checksum;
    for (const auto& file : files) {
        auto checksum = sha256_file(file);
        if (!checksum) {
            return io_failure(std::move(checksum.error()));
        }
        by_checksum[*checksum].push_back(file);
    }
    std::vector<DuplicateGroup> groups;
    for (auto& [checksum, same] : by_checksum) {
        if (same.size() < 2) {
            continue;
        }
        // The walk lists files in ascending path order, component by component; each group keeps it.
        DuplicateGroup group{checksum, size, same.size(), (same.size() - 1) * size, {}};
        for (const auto& file : same) {
            group.files.push_back(platform::display_path(file));
        }
        groups.push_back(std::move(group));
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
