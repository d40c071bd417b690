/*
 * Builds the marker table field by field and writes it as a new file in a pinned destination on
 * the blocking pool. It then records the export in the module journal under the catalogue lock.
 * The order is: empty check, file, record, so a refused record leaves the file in place.
 * detect_video_highlights only moves the audio peak analysis onto the blocking pool.
 */
#include "commands/video_markers.hpp"

#include "commands/app_state.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "media/audio_peaks.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <stdexcept>
#include <utility>

namespace zv::commands {
namespace {

// A carriage return is quoted too: many readers end a record at a bare one, which would split the
// marker's line in two.
constexpr std::string_view kQuotedCharacters = "\n\r\",";

// A failed lock throws rather than returning an error, which ends the command's task abnormally; a
// journal refusal is returned as the command's error instead.
std::expected<void, std::string> record_export(const LongCommandContext& context, const std::string& csv_path) {
    auto held = context.app.state.catalogue->lock();
    if (!held) {
        throw std::runtime_error(std::string(held.error().message()));
    }
    // The journal summary holds only the written path as display text, under the key "csv".
    const json::Value summary{{"csv", csv_path}};
    const db::ModuleJournal entry{context.operation_id,
                                  context.project_id,
                                  std::string(kDemoReelModuleName),
                                  std::string(kMarkersExportType),
                                  "done",
                                  json::write_value(summary),
                                  std::nullopt};
    return db::record_module_journal(database(*held), entry);
}

}  // namespace

std::string csv_field(std::string_view text) {
    // Fast path: text without a line feed, carriage return, double quote or comma is returned
    // unchanged.
    if (text.find_first_of(kQuotedCharacters) == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    // Each double quote is doubled inside the quotes, e.g. say "hi", x becomes "say ""hi"", x".
    for (const char character : text) {
        quoted += character;
        if (character == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string markers_csv(const std::vector<records::VideoMarker>& markers) {
    std::string csv(kMarkersCsvHeader);
    for (const records::VideoMarker& marker : markers) {
        // The five text columns are each quoted as needed and followed by a comma. The score is
        // written last by std::to_string and is never quoted.
        for (const std::string* field : {&marker.file, &marker.start, &marker.end, &marker.kind, &marker.note}) {
            csv += csv_field(*field);
            csv += ',';
        }
        csv += std::to_string(marker.score);
        csv += '\n';
    }
    return csv;
}

std::expected<std::filesystem::path, std::string> write_markers_csv(const std::filesystem::path& destination,
                                                                    const std::vector<records::VideoMarker>& markers) {
    // write_unique_file works under this pinned root and takes the first free name from
    // kMarkersCsvName, so an existing table is never replaced.
    const auto pinned = ZV_TRY(core::OutputRoot::pin(destination, true));
    auto written = ZV_TRY(core::write_unique_file(pinned, destination / kMarkersCsvName, markers_csv(markers)));
    return written;
}

LongOutcome<std::string> export_video_markers(LongCommandCall& call, const std::string& dest_dir,
                                              const std::vector<records::VideoMarker>& markers) {
    if (markers.empty()) {
        return text::fail(kNoMarkedPassageMessage);
    }
    // The lambda's by-value capture copies the markers and the destination path into the pool job.
    auto path = ZV_TRY(call.in_blocking_pool(
        [destination = std::filesystem::path(dest_dir), markers] { return write_markers_csv(destination, markers); }));
    // The same display text is both the command's result and the path stored in the journal.
    std::string written = platform::display_path(path);
    ZV_TRY(record_export(call.context(), written));
    return written;
}

LongOutcome<std::vector<media::AudioPeak>> detect_video_highlights(LongCommandCall& call, const std::string& path) {
    // No progress is emitted; the analysis's error text passes through unchanged.
    return call.in_blocking_pool(
        [file = std::filesystem::path(path)]() -> std::expected<std::vector<media::AudioPeak>, std::string> {
            return media::analyze_audio_peaks(file);
        });
}

}  // namespace zv::commands
