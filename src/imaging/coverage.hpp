#pragma once

// How a wedding day was covered, from the capture times the cameras wrote in the pictures: the
// runs of pictures separated by pauses of more than 40 minutes, each named after the moment of the
// day at its middle, and the gaps of more than an hour. Capture times are taken as the camera
// recorded them (local camera time, no time zone): two cameras on different clocks are not
// reconciled. Nothing looks at the pictures' contents, and nothing is written.

#include "json/field.hpp"
#include "records/tool_results.hpp"
#include "runtime/at_once.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::imaging {

// The head of a picture in which its capture time is sought (256 KiB).
inline constexpr std::uint64_t kCaptureTimeWindowBytes = 262'144;

// One file of an analysed folder: its own path, kept to open it (the entry's text may have lost
// bytes that are not UTF-8), and its entry.
struct FolderFile {
    std::filesystem::path path;
    records::FolderMediaEntry entry;
};

// The entries of an inventory of the root, in its order, each with its kind and its size, read
// through the folders below the root (core::WalkedFiles). A link, a pipe or a device met here fails
// the whole listing with "{path} : Fichier spécial ou lien refusé"; any other size that cannot be
// read, or a root that can no longer be pinned, with the system's text.
std::expected<std::vector<FolderFile>, std::string> build_folder_media_entries(
    const std::filesystem::path& root, const std::vector<std::filesystem::path>& files);

// Keeps, in order, the photos and RAW photos.
void keep_photo_media(std::vector<FolderFile>& files);

// The strict inventory of a folder tree, its entries and its photos: the listing of the coverage
// page. Fails with the inventory's or the entries' text.
std::expected<std::vector<FolderFile>, std::string> list_folder_photos(const std::filesystem::path& folder);

// One analysed picture.
struct CaptureRecord {
    std::string file_name;
    std::optional<std::string> captured_at;  // "%Y-%m-%d %H:%M:%S"
};

// The capture time of every photo, in order, each read from its first 256 KiB through the safe
// open; other kinds are skipped without being opened. A photo that cannot be opened or read fails
// the whole reading with "{path} : {reason}" (the first such photo in order, none after it being
// started then); a photo without a usable capture time is undated. The photos are read on
// `workers` threads at once (one per core unless told): the records are the same whatever their
// number.
std::expected<std::vector<CaptureRecord>, std::string> read_capture_dates(const std::vector<FolderFile>& files,
                                                                          std::size_t workers = runtime::core_count());

using CaptureTime = std::chrono::sys_seconds;

// "%Y-%m-%d %H:%M:%S", the whole text, naming a date and time that exist.
std::optional<CaptureTime> parse_capture_time(std::string_view text);
std::string format_capture_time(CaptureTime time);

// The capture times that parse, in record order.
std::vector<CaptureTime> parse_capture_times(const std::vector<CaptureRecord>& records);

struct CoveragePhase {
    std::string label;
    std::string start;
    std::string end;
    std::int64_t minutes = 0;
    std::uint64_t count = 0;

    friend bool operator==(const CoveragePhase&, const CoveragePhase&) = default;

    static constexpr std::string_view json_name = "CoveragePhase";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&CoveragePhase::label>("label"), json::field<&CoveragePhase::start>("start"),
                        json::field<&CoveragePhase::end>("end"), json::field<&CoveragePhase::minutes>("minutes"),
                        json::field<&CoveragePhase::count>("count"));
};

struct CoverageHole {
    std::string start;
    std::string end;
    std::int64_t minutes = 0;
    std::string between;  // "{label before} → {label after}"

    friend bool operator==(const CoverageHole&, const CoverageHole&) = default;

    static constexpr std::string_view json_name = "CoverageHole";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&CoverageHole::start>("start"), json::field<&CoverageHole::end>("end"),
                        json::field<&CoverageHole::minutes>("minutes"), json::field<&CoverageHole::between>("between"));
};

struct CoverageSummary {
    std::uint64_t total = 0;
    std::uint64_t dated = 0;
    std::uint64_t undated = 0;
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::int64_t span_minutes = 0;
    std::vector<CoveragePhase> phases;
    std::vector<CoverageHole> holes;

    friend bool operator==(const CoverageSummary&, const CoverageSummary&) = default;

    static constexpr std::string_view json_name = "CoverageSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&CoverageSummary::total>("total"), json::field<&CoverageSummary::dated>("dated"),
        json::field<&CoverageSummary::undated>("undated"), json::field<&CoverageSummary::start>("start"),
        json::field<&CoverageSummary::end>("end"), json::field<&CoverageSummary::span_minutes>("spanMinutes"),
        json::field<&CoverageSummary::phases>("phases"), json::field<&CoverageSummary::holes>("holes"));
};

// The moment of the day of a second of the day (0 to 86,399).
std::string_view phase_label(std::int64_t second_of_day);

// The analysis of the records; never fails.
CoverageSummary analyze_day_coverage(const std::vector<CaptureRecord>& records);

}  // namespace zv::imaging
