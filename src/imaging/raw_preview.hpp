#pragma once

// The JPEG pictures that a camera embeds in its RAW files, taken out byte for byte. Only the first
// 12 MiB of a RAW file are read; the JPEG streams found there by their markers are tried longest
// first, and the first one that passes qualified decoding is the preview. The decoded picture is
// only proof that the stream is whole: what is written is the camera's own bytes. The RAW files are
// only read, and a written preview never replaces a file.

#include "imaging/decode.hpp"
#include "imaging/jpeg_segments.hpp"
#include "json/field.hpp"
#include "records/progress.hpp"
#include "records/tool_results.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::imaging {

// The head of a RAW file in which its previews are sought (12 MiB).
inline constexpr std::uint64_t kRawScanWindowBytes = 12'582'912;

inline constexpr std::string_view kUnqualifiedPreviews = "Aperçus JPEG détectés mais non qualifiés : ";
inline constexpr std::string_view kPreviewReadFailed = "PREVIEW_READ_FAILED";
inline constexpr std::string_view kPreviewExportFailed = "EXPORT_FAILED";
inline constexpr std::string_view kUnnamedPreviewStem = "sans_nom";

inline constexpr std::string_view kPreviewAvailable = "available";
inline constexpr std::string_view kPreviewNotInWindow = "not_found_in_window";
inline constexpr std::string_view kPreviewError = "error";

// Whether the file name's extension is CR2, CR3, ARW, DNG, NEF or GPR (ASCII letters in any case).
bool is_raw_file(const std::filesystem::path& path);

// Keeps, in order, the RAW files of a list.
void keep_raw_files(std::vector<std::filesystem::path>& paths);

// The preview among the JPEG streams of a RAW file's head: the longest that decodes (equal lengths
// in the order found), nothing when the head holds no stream, or "Aperçus JPEG détectés mais non
// qualifiés : " with every stream's decode failure, longest first, joined with " ; ".
std::expected<std::optional<JpegSegment>, std::string> choose_raw_preview(std::span<const std::uint8_t> head);

// The bytes of a RAW file's preview, read through the safe open; nothing when its first 12 MiB
// hold no JPEG stream; the open's, the read's or choose_raw_preview's text on failure.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> find_raw_preview(const std::filesystem::path& raw);
// The same for a loop over many files, reading each head into the buffer it keeps between them.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> find_raw_preview(const std::filesystem::path& raw,
                                                                                      MediaBytes& head);

// What the scan tells of one RAW file.
struct RawPreviewProbe {
    std::string path;
    std::string file_name;
    std::uint64_t size_bytes = 0;  // 0 when the file cannot be opened or measured
    bool has_preview = false;
    std::string preview_status;  // kPreviewAvailable, kPreviewNotInWindow or kPreviewError
    std::optional<std::string> error;
    std::uint64_t scan_window_bytes = kRawScanWindowBytes;

    friend bool operator==(const RawPreviewProbe&, const RawPreviewProbe&) = default;

    static constexpr std::string_view json_name = "RawPreviewProbe";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&RawPreviewProbe::path>("path"), json::field<&RawPreviewProbe::file_name>("fileName"),
        json::field<&RawPreviewProbe::size_bytes>("sizeBytes"),
        json::field<&RawPreviewProbe::has_preview>("hasPreview"),
        json::field<&RawPreviewProbe::preview_status>("previewStatus"), json::field<&RawPreviewProbe::error>("error"),
        json::field<&RawPreviewProbe::scan_window_bytes>("scanWindowBytes"));
};

// How many RAW files are searched at once unless told otherwise: one per core. Each search holds a
// head buffer of up to 12 MiB; its proof decodes take their memory from the process's decode budget.
std::size_t raw_search_threads() noexcept;

// One probe per file, in list order; a file's problem stays in its own probe. The files are probed
// on `threads` threads at once; the probes are the same on one.
std::vector<RawPreviewProbe> probe_raw_previews(const std::vector<std::filesystem::path>& raws,
                                                std::size_t threads = raw_search_threads());

// What an extraction did; total = extracted + no_preview + failed, and failed = errors.size().
struct RawExtractionSummary {
    std::string dest_dir;
    std::uint64_t total = 0;
    std::uint64_t extracted = 0;
    std::uint64_t no_preview = 0;
    std::uint64_t failed = 0;
    std::vector<records::ExportIssue> errors;
    std::uint64_t scan_window_bytes = kRawScanWindowBytes;

    friend bool operator==(const RawExtractionSummary&, const RawExtractionSummary&) = default;

    static constexpr std::string_view json_name = "RawExtractionSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&RawExtractionSummary::dest_dir>("destDir"), json::field<&RawExtractionSummary::total>("total"),
        json::field<&RawExtractionSummary::extracted>("extracted"),
        json::field<&RawExtractionSummary::no_preview>("noPreview"),
        json::field<&RawExtractionSummary::failed>("failed"), json::field<&RawExtractionSummary::errors>("errors"),
        json::field<&RawExtractionSummary::scan_window_bytes>("scanWindowBytes"));
};

using RawProgress = std::function<void(const records::ProgressPayload&)>;

// The preview's file name: the RAW file's stem (bad sequences as U+FFFD; "sans_nom" without one)
// and ".jpg".
std::string raw_preview_name(const std::filesystem::path& raw);

// Writes the preview of every RAW file of the source tree into the destination, created when
// missing, each under the first free name among its preview name and the numbered variants.
// Before file i of n the progress hears {i, n, its stem}, after the last {n, n, ""}. Fails before
// any file with "DEST_EQUALS_SOURCE", a path guard's text or the folder walk's text; a file's own
// problem is an issue of the summary and the others go on. The files are searched on `threads`
// threads at once; the summary, the events (heard one at a time, in the order of the files) and the
// files written, with their names, are the same on one.
std::expected<RawExtractionSummary, std::string> extract_raw_preview_files(const std::filesystem::path& source,
                                                                           const std::filesystem::path& destination,
                                                                           const RawProgress& progress,
                                                                           std::size_t threads = raw_search_threads());

}  // namespace zv::imaging
