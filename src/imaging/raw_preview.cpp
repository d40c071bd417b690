#include "imaging/raw_preview.hpp"

#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/decode.hpp"
#include "imaging/folder_inventory.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kRawExtensions = {"CR2", "CR3", "ARW", "DNG", "NEF", "GPR"};

// The proof decode needs the whole stream decoded, not its pixels at full size: the codec's own
// reduction keeps every refusal of the full picture while sparing most of its memory and time.
constexpr std::uint32_t kProofBox = 256;

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string file_name_text(const fs::path& path) { return text::lossy_utf8(path.filename().native()); }

std::string joined_failures(const std::vector<std::string>& failures) {
    std::string text(kUnqualifiedPreviews);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i > 0) {
            text += " ; ";
        }
        text += failures[i];
    }
    return text;
}

// The file's size from the open file; the file and its pinned folders are released on return.
std::expected<std::uint64_t, std::string> measured_size(const fs::path& raw) {
    const auto pinned = core::open_regular_file(raw, platform::OpenMode::read_existing_file);
    if (!pinned) {
        return std::unexpected(platform::error_text(pinned.error()));
    }
    const auto attributes = platform::handle_attributes(pinned->file());
    if (!attributes) {
        return std::unexpected(platform::error_text(attributes.error()));
    }
    return attributes->size;
}

// The file's head, read in one bulk read into the loop's buffer; the file is closed before any
// stream is decoded.
std::expected<void, std::string> read_raw_head(const fs::path& raw, MediaBytes& head) {
    const auto pinned = core::open_regular_file(raw, platform::OpenMode::read_existing_file);
    if (!pinned) {
        return std::unexpected(platform::error_text(pinned.error()));
    }
    const auto attributes = platform::handle_attributes(pinned->file());
    if (!attributes) {
        return std::unexpected(platform::error_text(attributes.error()));
    }
    return read_up_to(pinned->file(), std::min(attributes->size, kRawScanWindowBytes), head);
}

RawPreviewProbe probe_one(const fs::path& raw, MediaBytes& head) {
    RawPreviewProbe probe;
    probe.path = platform::display_path(raw);
    probe.file_name = file_name_text(raw);
    const auto size = measured_size(raw);
    if (!size) {
        probe.preview_status = kPreviewError;
        probe.error = size.error();
        return probe;
    }
    probe.size_bytes = *size;
    const auto preview = find_raw_preview(raw, head);
    if (!preview) {
        probe.preview_status = kPreviewError;
        probe.error = preview.error();
    } else if (!*preview) {
        probe.preview_status = kPreviewNotInWindow;
    } else {
        probe.preview_status = kPreviewAvailable;
        probe.has_preview = true;
    }
    return probe;
}

records::ExportIssue preview_issue(const fs::path& raw, const fs::path& target, std::string_view code,
                                   std::string message) {
    const std::string shown = platform::display_path(raw);
    return records::ExportIssue{shown, platform::display_path(target), std::string(code), std::move(message), shown};
}

std::string stem_text(const fs::path& raw) {
    const std::string stem = text::lossy_utf8(raw.stem().native());
    return stem.empty() ? std::string(kUnnamedPreviewStem) : stem;
}

// One RAW file of the loop: counted in exactly one of extracted, no_preview or the issues.
void extract_one(const fs::path& raw, const fs::path& destination, MediaBytes& head, RawExtractionSummary& summary) {
    const fs::path target = destination / raw_preview_name(raw);
    auto preview = find_raw_preview(raw, head);
    if (!preview) {
        summary.errors.push_back(preview_issue(raw, target, kPreviewReadFailed, std::move(preview.error())));
        return;
    }
    if (!*preview) {
        ++summary.no_preview;
        return;
    }
    const std::vector<std::uint8_t>& bytes = **preview;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto written = core::write_unique_file(target, content);
    if (!written) {
        summary.errors.push_back(
            preview_issue(raw, target, kPreviewExportFailed, platform::error_text(std::move(written.error()))));
        return;
    }
    ++summary.extracted;
}

}  // namespace

bool is_raw_file(const fs::path& path) {
    const std::string extension = core::file_extension(path.filename().native());
    return !extension.empty() && std::ranges::find(kRawExtensions, upper_ascii(extension)) != kRawExtensions.end();
}

void keep_raw_files(std::vector<fs::path>& paths) {
    std::erase_if(paths, [](const fs::path& path) { return !is_raw_file(path); });
}

std::expected<std::optional<JpegSegment>, std::string> choose_raw_preview(std::span<const std::uint8_t> head) {
    std::vector<JpegSegment> candidates = find_jpeg_segments(head);
    if (candidates.empty()) {
        return std::optional<JpegSegment>();
    }
    std::ranges::stable_sort(candidates,
                             [](const JpegSegment& a, const JpegSegment& b) { return a.length > b.length; });
    std::vector<std::string> failures;
    for (const JpegSegment& candidate : candidates) {
        const auto stream =
            head.subspan(static_cast<std::size_t>(candidate.offset), static_cast<std::size_t>(candidate.length));
        auto proof = decode_qualified_image_to_fit(stream, kProofBox);
        if (proof) {
            return std::optional<JpegSegment>(candidate);
        }
        failures.push_back(std::move(proof.error()));
    }
    return std::unexpected(joined_failures(failures));
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> find_raw_preview(const fs::path& raw) {
    MediaBytes head;
    return find_raw_preview(raw, head);
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> find_raw_preview(const fs::path& raw,
                                                                                      MediaBytes& head) {
    if (auto read = read_raw_head(raw, head); !read) {
        return std::unexpected(std::move(read.error()));
    }
    const auto chosen = choose_raw_preview(head);
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    if (!*chosen) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    const auto first = head.begin() + static_cast<std::ptrdiff_t>((*chosen)->offset);
    return std::optional(std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>((*chosen)->length)));
}

std::vector<RawPreviewProbe> probe_raw_previews(const std::vector<fs::path>& raws) {
    std::vector<RawPreviewProbe> probes;
    probes.reserve(raws.size());
    MediaBytes head;
    for (const fs::path& raw : raws) {
        probes.push_back(probe_one(raw, head));
    }
    return probes;
}

std::string raw_preview_name(const fs::path& raw) { return stem_text(raw) + ".jpg"; }

std::expected<RawExtractionSummary, std::string> extract_raw_preview_files(const fs::path& source,
                                                                           const fs::path& destination,
                                                                           const RawProgress& progress) {
    if (auto apart = core::refuse_dest_equals_source(source, destination); !apart) {
        return std::unexpected(std::move(apart.error()));
    }
    // Both folders stay pinned for the whole loop: neither can be swapped for a link meanwhile.
    const auto source_chain = core::open_directory_chain(source, false);
    if (!source_chain) {
        return std::unexpected(platform::error_text(source_chain.error()));
    }
    auto raws = inventory_folder_strict(source);
    if (!raws) {
        return std::unexpected(platform::error_text(std::move(raws.error())));
    }
    keep_raw_files(*raws);
    const auto destination_chain = core::open_directory_chain(destination, true);
    if (!destination_chain) {
        return std::unexpected(platform::error_text(destination_chain.error()));
    }
    RawExtractionSummary summary;
    summary.dest_dir = platform::display_path(destination);
    summary.total = raws->size();
    // One head buffer for the whole loop: the files are read one after the other.
    MediaBytes head;
    for (std::size_t i = 0; i < raws->size(); ++i) {
        const fs::path& raw = (*raws)[i];
        progress(records::ProgressPayload{i, raws->size(), stem_text(raw)});
        extract_one(raw, destination, head, summary);
    }
    progress(records::ProgressPayload{raws->size(), raws->size(), std::string()});
    summary.failed = summary.errors.size();
    return summary;
}

}  // namespace zv::imaging
