#pragma once

// The second half of a media scan: an inventory written into the project's media files and its scan
// history in one transaction. Files are matched by their catalogue path key, so a folder scanned
// again under another written form of its path finds its rows again. A new file is inserted, a known
// one refreshed (its analysis cleared when its content changed), and rows of the same root that the
// folder no longer holds are marked missing, but only when the inventory is complete.

#include "core/folder_walk.hpp"
#include "core/scan_inventory.hpp"
#include "json/field.hpp"
#include "json/value.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::db {

inline constexpr std::string_view kScanProjectMissingMessage = "Projet introuvable ; scan non enregistré";
inline constexpr std::string_view kNewerScanRecordedMessage =
    "Un scan plus récent de ce projet a déjà été enregistré ; relancez ce relevé";
inline constexpr std::string_view kDuplicateScanPathMessage = "Le relevé contient deux fois le même chemin";
inline constexpr std::string_view kFileOutsideScanRootMessage = "Fichier hors racine du scan refusé";

struct ScanSummary {
    std::uint64_t total = 0;
    std::uint64_t inserted = 0;
    std::uint64_t already_known = 0;
    std::uint64_t updated = 0;  // content changed, checksum unknown before, or back from missing
    std::uint64_t missing = 0;  // newly marked missing; 0 unless complete
    bool complete = false;      // the inventory reported no issue
    std::vector<core::IssueRecord> errors;
    std::map<std::string, std::uint64_t> by_type;  // media kind → number of files of that kind

    friend bool operator==(const ScanSummary&, const ScanSummary&) = default;

    static constexpr std::string_view json_name = "ScanSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&ScanSummary::total>("total"), json::field<&ScanSummary::inserted>("inserted"),
        json::field<&ScanSummary::already_known>("alreadyKnown"), json::field<&ScanSummary::updated>("updated"),
        json::field<&ScanSummary::missing>("missing"), json::field<&ScanSummary::complete>("complete"),
        json::field<&ScanSummary::errors>("errors"), json::field<&ScanSummary::by_type>("byType"));
};

// Records the inventory for the project and attaches the summary to the running operation (module
// "media_hub", action "scan", done or partial), or records a finished operation of its own without
// one. The caller holds the catalogue lock. Fails with one of the texts above, the database error's
// text or the journal's; a failure changes nothing.
std::expected<ScanSummary, std::string> record_media_scan(sqlite3& db, std::string_view project_id,
                                                          core::MediaInventory inventory,
                                                          const std::optional<std::string>& operation_id);

}  // namespace zv::db
