#include "imaging/raw_preview.hpp"

#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/decode.hpp"
#include "imaging/folder_inventory.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kRawExtensions = {"CR2", "CR3", "ARW", "DNG", "NEF", "GPR"};

// The proof decode needs the whole stream decoded, not its pixels at full size: the codec's own
// reduction keeps every refusal of the full picture while sparing most of its memory and time.
constexpr std::uint32_t kProofBox = 256;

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

// The preview's bytes inside the head read into the buffer, valid until the buffer is read into
// again: neither the scan nor the extraction needs a copy of its own.
using PreviewInHead = std::expected<std::optional<std::span<const std::uint8_t>>, std::string>;

PreviewInHead find_preview_in_head(const fs::path& raw, MediaBytes& head) {
    if (auto read = read_raw_head(raw, head); !read) {
        return std::unexpected(std::move(read.error()));
    }
    const auto chosen = choose_raw_preview(head);
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    if (!*chosen) {
        return std::optional<std::span<const std::uint8_t>>();
    }
    return std::optional(std::span<const std::uint8_t>(head).subspan(static_cast<std::size_t>((*chosen)->offset),
                                                                     static_cast<std::size_t>((*chosen)->length)));
}

RawPreviewProbe probe_one(const fs::path& raw, MediaBytes& head) {
    RawPreviewProbe probe;
    probe.path = platform::display_path(raw);
    probe.file_name = platform::display_file_name(raw);
    const auto size = measured_size(raw);
    if (!size) {
        probe.preview_status = kPreviewError;
        probe.error = size.error();
        return probe;
    }
    probe.size_bytes = *size;
    const auto preview = find_preview_in_head(raw, head);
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

// How many previews share one flush of the file system and one of the destination folder. Each
// waits in a temporary file, its bytes no longer in memory, until its group is written; a group is
// written while the next files are searched.
constexpr std::size_t kPreviewsPerFlush = 16;

// How many files are searched at once: while one file's streams are decoded (one decode at a time
// in the process), the next file is read and scanned. Each search holds a head buffer of 12 MiB.
constexpr std::size_t kSearchesInFlight = 2;

// A RAW file of the loop, from the start of its search to its outcome.
struct RawInFlight {
    std::size_t index = 0;
    fs::path raw;
    fs::path target;
    std::future<PreviewInHead> search;  // into the head buffer of its slot
};

// The outcomes of the loop: the issues carry their file's index, so that they come out in the
// order of the files, whichever group a preview was written with.
class ExtractionTally {
public:
    ExtractionTally(const core::DirectoryChain& destination, RawExtractionSummary& summary)
        : destination_(destination), summary_(summary) {}

    // One file's search is over: it is counted, or its preview waits for its group's write.
    void found(const RawInFlight& file, PreviewInHead preview) {
        if (!preview) {
            add_issue(file, kPreviewReadFailed, std::move(preview.error()));
        } else if (!*preview) {
            ++summary_.no_preview;
        } else {
            stage(file, **preview);
        }
    }

    // Starts writing the waiting previews while the next files are searched; the group written
    // before is collected first, so that one group at a time is written.
    void write_group() {
        collect_written_group();
        if (staged_.empty()) {
            return;
        }
        writing_ = std::async(std::launch::async | std::launch::deferred,
                              [&destination = destination_, staged = std::exchange(staged_, {}),
                               waiting = std::exchange(waiting_, {})]() mutable {
                                  auto outcomes = core::write_unique_files(destination, staged);
                                  return WrittenGroup{std::move(waiting), std::move(outcomes)};
                              });
    }

    // Once every file was searched: the last group written, the issues in the order of the files.
    void close() {
        write_group();
        collect_written_group();
        std::ranges::stable_sort(issues_, {}, &NumberedIssue::first);
        for (auto& issue : issues_) {
            summary_.errors.push_back(std::move(issue.second));
        }
        summary_.failed = summary_.errors.size();
    }

private:
    using NumberedIssue = std::pair<std::size_t, records::ExportIssue>;
    struct Waiting {
        std::size_t index = 0;
        fs::path raw;
        fs::path target;
    };
    struct WrittenGroup {
        std::vector<Waiting> waiting;
        std::vector<platform::IoResult<std::string>> outcomes;  // one per waiting preview
    };

    // Each preview of the group counts as extracted only once read back and named.
    void collect_written_group() {
        if (!writing_.valid()) {
            return;
        }
        WrittenGroup group = writing_.get();
        for (std::size_t i = 0; i < group.outcomes.size(); ++i) {
            if (group.outcomes[i]) {
                ++summary_.extracted;
            } else {
                add_issue(group.waiting[i], kPreviewExportFailed, platform::error_text(group.outcomes[i].error()));
            }
        }
    }

    void stage(const RawInFlight& file, std::span<const std::uint8_t> bytes) {
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        auto staged = core::stage_unique_write(destination_, file.target.filename().native(), content);
        if (!staged) {
            add_issue(file, kPreviewExportFailed, platform::error_text(staged.error()));
            return;
        }
        staged_.push_back(std::move(*staged));
        waiting_.push_back(Waiting{file.index, file.raw, file.target});
        if (staged_.size() == kPreviewsPerFlush) {
            write_group();
        }
    }

    template <class File>
    void add_issue(const File& file, std::string_view code, std::string message) {
        issues_.emplace_back(file.index, preview_issue(file.raw, file.target, code, std::move(message)));
    }

    const core::DirectoryChain& destination_;
    RawExtractionSummary& summary_;
    std::vector<core::StagedWrite> staged_;
    std::vector<Waiting> waiting_;
    std::vector<NumberedIssue> issues_;
    std::future<WrittenGroup> writing_;  // last: a group still being written is waited for first
};

// Searches the files kSearchesInFlight at a time, each into a head buffer of its own slot, and hands
// each outcome to the tally in the order of the files; the tally has written a preview into its
// temporary file before the slot's buffer is read into again. A file's progress event is emitted on this
// thread just before its search starts, so that the event still comes before the file is read.
void extract_all(const std::vector<fs::path>& raws, const fs::path& destination, const RawProgress& progress,
                 ExtractionTally& tally) {
    std::array<MediaBytes, kSearchesInFlight> heads;
    std::deque<RawInFlight> searching;
    const auto finish_oldest = [&] {
        RawInFlight& oldest = searching.front();
        tally.found(oldest, oldest.search.get());
        searching.pop_front();
    };
    for (std::size_t i = 0; i < raws.size(); ++i) {
        if (searching.size() == kSearchesInFlight) {
            finish_oldest();
        }
        const fs::path& raw = raws[i];
        progress(records::ProgressPayload{i, raws.size(), stem_text(raw)});
        MediaBytes& head = heads[i % kSearchesInFlight];
        searching.push_back(RawInFlight{i, raw, destination / raw_preview_name(raw),
                                        std::async(std::launch::async | std::launch::deferred,
                                                   [&raw, &head] { return find_preview_in_head(raw, head); })});
    }
    while (!searching.empty()) {
        finish_oldest();
    }
}

}  // namespace

bool is_raw_file(const fs::path& path) {
    const std::string extension = core::file_extension(path.filename().native());
    return !extension.empty() &&
           std::ranges::find(kRawExtensions, text::upper_ascii(extension)) != kRawExtensions.end();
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
    const auto preview = find_preview_in_head(raw, head);
    if (!preview) {
        return std::unexpected(preview.error());
    }
    if (!*preview) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    return std::optional(std::vector<std::uint8_t>((*preview)->begin(), (*preview)->end()));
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
        return std::unexpected(platform::error_text(raws.error()));
    }
    keep_raw_files(*raws);
    const auto destination_chain = core::open_directory_chain(destination, true);
    if (!destination_chain) {
        return std::unexpected(platform::error_text(destination_chain.error()));
    }
    RawExtractionSummary summary;
    summary.dest_dir = platform::display_path(destination);
    summary.total = raws->size();
    ExtractionTally tally(*destination_chain, summary);
    extract_all(*raws, destination, progress, tally);
    tally.close();
    progress(records::ProgressPayload{raws->size(), raws->size(), std::string()});
    return summary;
}

}  // namespace zv::imaging
