/*
 * Turns a folder of pictures into a report of how a day was photographed. `list_folder_photos`
 * takes the strict inventory, gives each file its size and kind through one pinned walk of the
 * root, and keeps the photos. `read_capture_dates` then reads the head of each photo on several
 * threads and keeps the records in file order. `analyze_day_coverage` parses and sorts those
 * times, cuts them into runs wherever the gap exceeds 40 minutes, names each run by the time of
 * day at its middle, and lists gaps over an hour between named phases. The only shared state is
 * the constant tables below.
 */
#include "imaging/coverage.hpp"

#include "core/folder_walk.hpp"
#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "imaging/decode.hpp"
#include "imaging/exif_record.hpp"
#include "imaging/folder_inventory.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "runtime/in_order.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Used by `phase_label` to wrap any second count into one day.
constexpr std::int64_t kSecondsPerDay = 86'400;
// A pause of more than 40 whole minutes starts a new run; one of more than 60 is also a hole.
constexpr std::int64_t kRunBreakMinutes = 40;
constexpr std::int64_t kHoleMinutes = 60;

// A phase covers the seconds of the day below `below_second` that no earlier bound in the table
// already took.
struct PhaseBound {
    std::int64_t below_second;
    std::string_view label;
};

// The bounds are 11:00, 14:00, 17:00 and 20:00 in seconds of the day. They must stay ascending,
// since `phase_label` takes the first bound above the second.
constexpr std::array<PhaseBound, 4> kPhaseBounds = {
    {{39'600, "Préparatifs"}, {50'400, "Cérémonie"}, {61'200, "Cocktail / Vin d'honneur"}, {72'000, "Repas"}}};
constexpr std::string_view kEveningLabel = "Soirée";

bool is_photo_kind(std::string_view kind) { return kind == core::kKindPhoto || kind == core::kKindPhotoRaw; }

std::string read_failure(const fs::path& path, std::string_view reason) {
    return platform::display_path(path) + " : " + std::string(reason);
}

// Opening or reading failures are returned as errors. A photo whose head holds no capture time
// gives an empty optional, so it counts as undated rather than failing.
std::expected<std::optional<std::string>, std::string> read_capture_time(const fs::path& path) {
    const core::PinnedFile pinned = ZV_TRY(core::open_regular_file(path, platform::OpenMode::read_existing_file));
    const MediaBytes head = ZV_TRY(read_up_to(pinned.file(), kCaptureTimeWindowBytes));
    return parse_media_exif(head).captured_at;
}

// Integer division truncates, so a pause of 40 min 59 s gives 40 and does not break a run. The
// times are sorted before this is called, so the result is never negative.
std::int64_t whole_minutes(CaptureTime from, CaptureTime to) { return (to - from).count() / 60; }

// There is no bounds check: the caller must ensure `at + count` is within the text, which
// `parse_capture_time` does by requiring exactly 19 characters first. For example, "07" gives 7,
// and any non-digit gives nullopt.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Only the last two decimal digits are written: 7 gives "07", and 123 gives "23".
void append_two_digits(std::string& out, unsigned value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// The run from `first` to `last`, labelled by its middle: half of the exact span, the half second
// dropped.
CoveragePhase make_phase(CaptureTime first, CaptureTime last, std::uint64_t count) {
    // Duration division truncates, so a run from 10:00:00 to 10:00:01 has its middle at 10:00:00.
    const CaptureTime middle = first + (last - first) / 2;
    // Flooring to days keeps this in the range 0 to 86,399 even for times before 1970.
    const std::int64_t day_second = (middle - std::chrono::floor<std::chrono::days>(middle)).count();
    return CoveragePhase{std::string(phase_label(day_second)), format_capture_time(first), format_capture_time(last),
                         whole_minutes(first, last), count};
}

// The label of the last phase ending at or before the hole, and of the first starting at or after
// it. The texts compare byte by byte, which for this layout is time order.
std::string hole_between(const CoverageHole& hole, const std::vector<CoveragePhase>& phases) {
    // "début" is used when no phase ends at or before the hole's start.
    std::string before = "début";
    for (auto phase = phases.rbegin(); phase != phases.rend(); ++phase) {
        if (phase->end <= hole.start) {
            before = phase->label;
            break;
        }
    }
    // "fin" is used when no phase starts at or after the hole's end.
    std::string after = "fin";
    for (const CoveragePhase& phase : phases) {
        if (phase.start >= hole.end) {
            after = phase.label;
            break;
        }
    }
    return before + " → " + after;
}

}  // namespace

std::expected<std::vector<FolderFile>, std::string> build_folder_media_entries(const fs::path& root,
                                                                               const std::vector<fs::path>& files) {
    // The root is pinned once, and every size below is read through that walk.
    auto walked = ZV_TRY(core::WalkedFiles::open(root));
    std::vector<FolderFile> entries;
    entries.reserve(files.size());
    for (const fs::path& file : files) {
        const auto size = walked.size_of(file);
        if (!size) {
            // A refused entry is named, so that the user finds the pipe or device among the photos.
            const std::string reason = platform::error_text(size.error());
            // Only a refused special file carries the path. Any other error is returned as the
            // system's text alone.
            return std::unexpected(platform::is_special_file_refusal(size.error()) ? read_failure(file, reason)
                                                                                   : reason);
        }
        // The kind comes from the extension alone; nothing here reads the file's contents.
        const std::string extension = core::file_extension(file.filename().native());
        entries.push_back(FolderFile{
            file, records::FolderMediaEntry{.path = platform::display_path(file),
                                            .file_name = text::lossy_utf8(file.filename().native()),
                                            .media_type = std::string(core::classify_media_extension(extension)),
                                            .size_bytes = *size}});
    }
    return entries;
}

void keep_photo_media(std::vector<FolderFile>& files) {
    // `erase_if` keeps the remaining entries in their original order.
    std::erase_if(files, [](const FolderFile& file) { return !is_photo_kind(file.entry.media_type); });
}

std::expected<std::vector<FolderFile>, std::string> list_folder_photos(const fs::path& folder) {
    const std::vector<fs::path> files = ZV_TRY(inventory_folder_strict(folder));
    // On failure the error is returned unchanged and nothing is filtered.
    auto entries = build_folder_media_entries(folder, files);
    if (entries) {
        keep_photo_media(*entries);
    }
    return entries;
}

std::expected<std::vector<CaptureRecord>, std::string> read_capture_dates(const std::vector<FolderFile>& files,
                                                                          std::size_t workers) {
    // These pointers point into `files`, which the caller keeps alive for the whole call.
    std::vector<const FolderFile*> photos;
    for (const FolderFile& file : files) {
        if (is_photo_kind(file.entry.media_type)) {
            photos.push_back(&file);
        }
    }
    using CaptureRead = std::expected<std::optional<std::string>, std::string>;
    std::vector<CaptureRecord> records;
    records.reserve(photos.size());
    std::optional<std::string> failure;
    // The first lambda reads photo `index`. The last one receives each result and returns false on
    // the first failure, which stops the production of further results.
    runtime::produce_in_order<CaptureRead>(
        photos.size(), workers, [&photos](std::size_t index) { return read_capture_time(photos[index]->path); },
        [](std::size_t) {},
        [&](std::size_t index, CaptureRead&& captured) {
            if (!captured) {
                failure = read_failure(photos[index]->path, captured.error());
                return false;
            }
            // A photo with no capture time is still recorded, with an empty `captured_at`.
            records.push_back(CaptureRecord{photos[index]->entry.file_name, std::move(*captured)});
            return true;
        });
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    return records;
}

std::optional<CaptureTime> parse_capture_time(std::string_view text) {
    // Checking the length and separators first keeps every `digits` call within the 19 characters.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    // Month and day validity is left to `ok()`. For example, "2023-02-29 10:00:00" is refused
    // because 2023 is not a leap year.
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    // The fields are added as plain calendar arithmetic with no time zone, matching the camera's
    // local clock.
    return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + seconds(*second);
}

std::string format_capture_time(CaptureTime time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    // `hh_mm_ss` splits the time since midnight into hours, minutes and seconds.
    const std::chrono::hh_mm_ss clock(time - day);
    const int year = static_cast<int>(date.year());
    // Each of the four year digits is taken by modulo, so the year always prints as four
    // characters, and 12345 prints as "2345".
    std::string out = std::to_string(year / 1000 % 10) + std::to_string(year / 100 % 10) +
                      std::to_string(year / 10 % 10) + std::to_string(year % 10);
    out += '-';
    append_two_digits(out, static_cast<unsigned>(date.month()));
    out += '-';
    append_two_digits(out, static_cast<unsigned>(date.day()));
    out += ' ';
    append_two_digits(out, static_cast<unsigned>(clock.hours().count()));
    out += ':';
    append_two_digits(out, static_cast<unsigned>(clock.minutes().count()));
    out += ':';
    append_two_digits(out, static_cast<unsigned>(clock.seconds().count()));
    return out;
}

std::vector<CaptureTime> parse_capture_times(const std::vector<CaptureRecord>& records) {
    std::vector<CaptureTime> times;
    for (const CaptureRecord& record : records) {
        if (!record.captured_at) {
            continue;
        }
        if (const auto time = parse_capture_time(*record.captured_at)) {
            times.push_back(*time);
        }
    }
    return times;
}

std::string_view phase_label(std::int64_t second_of_day) {
    // The double modulo wraps negative and oversized values: -1 becomes 86,399 ("Soirée"), and
    // 90,000 becomes 3,600 ("Préparatifs").
    const std::int64_t second = ((second_of_day % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    for (const PhaseBound& bound : kPhaseBounds) {
        // The comparison is strict: 39,599 is "Préparatifs" and 39,600 is "Cérémonie".
        if (second < bound.below_second) {
            return bound.label;
        }
    }
    return kEveningLabel;
}

CoverageSummary analyze_day_coverage(const std::vector<CaptureRecord>& records) {
    CoverageSummary summary;
    std::vector<CaptureTime> times = parse_capture_times(records);
    // `total` counts every record, including the ones with no capture time or one that does not
    // parse.
    summary.total = records.size();
    summary.dated = times.size();
    summary.undated = summary.total - summary.dated;
    if (times.empty()) {
        return summary;
    }
    // The records arrive in file order, but runs and gaps need time order.
    std::ranges::sort(times);
    summary.start = format_capture_time(times.front());
    summary.end = format_capture_time(times.back());
    summary.span_minutes = whole_minutes(times.front(), times.back());
    CaptureTime run_first = times.front();
    std::uint64_t run_count = 1;
    for (std::size_t i = 1; i < times.size(); ++i) {
        // For times 10:00, 10:30 and 11:20, the gaps are 30 and 50 minutes. The second gap closes
        // the run 10:00 to 10:30 with a count of 2, and since 50 is not over 60 it adds no hole.
        const std::int64_t gap = whole_minutes(times[i - 1], times[i]);
        if (gap <= kRunBreakMinutes) {
            ++run_count;
            continue;
        }
        summary.phases.push_back(make_phase(run_first, times[i - 1], run_count));
        // Any hole (over 60 minutes) has also exceeded 40 minutes, so a phase always ends just
        // before it.
        if (gap > kHoleMinutes) {
            summary.holes.push_back(
                CoverageHole{format_capture_time(times[i - 1]), format_capture_time(times[i]), gap, std::string()});
        }
        run_first = times[i];
        run_count = 1;
    }
    // The last run is closed only after the loop, so `phases` holds at least one entry whenever
    // any time parsed.
    summary.phases.push_back(make_phase(run_first, times.back(), run_count));
    // The labels are filled in only once every phase exists, because `hole_between` looks for the
    // phase after each hole.
    for (CoverageHole& hole : summary.holes) {
        hole.between = hole_between(hole, summary.phases);
    }
    return summary;
}

}  // namespace zv::imaging
