#pragma once

// The duplicate finder: the groups of files of identical content under a folder, found by size
// first and then by SHA-256, so that a file whose size no other file shares is never read. It only
// reads; the quarantine runs it again to confirm a selection before anything moves.

#include "json/field.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

struct DuplicateGroup {
    std::string checksum;
    std::uint64_t size_bytes = 0;
    std::uint64_t count = 0;              // at least 2
    std::uint64_t recoverable_bytes = 0;  // (count - 1) x size: what keeping one copy would free
    std::vector<std::string> files;       // display form, ascending path order, component by component

    friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;

    static constexpr std::string_view json_name = "DuplicateGroup";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&DuplicateGroup::checksum>("checksum"), json::field<&DuplicateGroup::size_bytes>("sizeBytes"),
        json::field<&DuplicateGroup::count>("count"),
        json::field<&DuplicateGroup::recoverable_bytes>("recoverableBytes"),
        json::field<&DuplicateGroup::files>("files"));
};

struct DuplicateReport {
    std::uint64_t total_files = 0;
    std::uint64_t duplicate_groups = 0;
    std::uint64_t redundant_files = 0;
    std::uint64_t recoverable_bytes = 0;
    std::vector<DuplicateGroup> groups;  // the most recoverable bytes first

    friend bool operator==(const DuplicateReport&, const DuplicateReport&) = default;

    static constexpr std::string_view json_name = "DuplicateReport";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&DuplicateReport::total_files>("totalFiles"),
                        json::field<&DuplicateReport::duplicate_groups>("duplicateGroups"),
                        json::field<&DuplicateReport::redundant_files>("redundantFiles"),
                        json::field<&DuplicateReport::recoverable_bytes>("recoverableBytes"),
                        json::field<&DuplicateReport::groups>("groups"));
};

// Lists the folder with the strict walk (links and special entries refused: "Inventaire incomplet
// : ..."), then groups by size and hashes only the sizes that are shared. Any failure (the walk, a
// size, a hash) ends the scan with its text; there is no partial report.
std::expected<DuplicateReport, std::string> scan_duplicate_groups(const std::filesystem::path& folder);

}  // namespace zv::core
