#include "imaging/raw_preview.hpp"

#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/decode.hpp"
#include "imaging/folder_inventory.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "text/ascii.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include "runtime/at_once.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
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
    const core::PinnedFile pinned = ZV_TRY(core::open_regular_file(raw, platform::OpenMode::read_existing_file));
    const platform::HandleAttributes attributes = ZV_TRY(platform::handle_attributes(pinned.file()));
    return attributes.size;
}

// The file's head, read in one bulk read into the loop's buffer; the file is closed before any
// stream is decoded.
std::expected<void, std::string> read_raw_head(const fs::path& raw, MediaBytes& head) {
    const core::PinnedFile pinned = ZV_TRY(core::open_regular_file(raw, platform::OpenMode::read_existing_file));
    const platform::HandleAttributes attributes = ZV_TRY(platform::handle_attributes(pinned.file()));
    return read_up_to(pinned.file(), std::min(attributes.size, kRawScanWindowBytes), head);
}

// The preview's bytes inside the head read into the buffer, valid until the buffer is read into
// again: neither the scan nor the extraction needs a copy of its own.
using PreviewInHead = std::expected<std::optional<std::span<const std::uint8_t>>, std::string>;

PreviewInHead find_preview_in_head(const fs::path& raw, MediaBytes& head) {
    ZV_TRY(read_raw_head(raw, head));
    const std::optional<JpegSegment> chosen = ZV_TRY(choose_raw_preview(head));
    if (!chosen) {
        return std::optional<std::span<const std::uint8_t>>();
    }
    return std::optional(std::span<const std::uint8_t>(head).subspan(static_cast<std::size_t>(chosen->offset),
                                                                     static_cast<std::size_t>(chosen->length)));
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

// How many previews share one flush of the destination folder for their names. Each waits in a
// temporary file, flushed and read back already, its bytes no longer in memory, until its group is
// named; a group is named while the next files are searched.
constexpr std::size_t kPreviewsPerFlush = 16;

// How many searched files, per searching thread, may wait for an earlier file's search to end
// before being handed to the tally: each holds an open temporary file, none a head buffer.
constexpr std::size_t kSearchedAheadPerThread = 2;

// Why one file has no preview written: the issue's code and its text.
struct RawFileIssue {
    std::string_view code;
    std::string message;
};

// What the search of one file leaves for the tally: its preview already in a temporary file of the
// destination, no preview, or its issue.
using SearchedRaw = std::expected<std::optional<core::StagedWrite>, RawFileIssue>;

// Reads, scans and proves the file into the thread's head buffer, then writes the chosen preview
// into a temporary file, so that the buffer is free again for the thread's next file. The preview
// is not yet flushed nor read back: that waits on the storage, not on the processor, and is left
// to verified_on_storage, on another thread, while this one searches its next file.
SearchedRaw search_and_stage(const fs::path& raw, const core::DirectoryChain& destination, MediaBytes& head) {
    const auto preview = find_preview_in_head(raw, head);
    if (!preview) {
        return std::unexpected(RawFileIssue{kPreviewReadFailed, preview.error()});
    }
    if (!*preview) {
        return std::optional<core::StagedWrite>();
    }
    const std::string_view content(reinterpret_cast<const char*>((*preview)->data()), (*preview)->size());
    auto staged = core::stage_unique_write(destination, raw_preview_name(raw), content);
    if (!staged) {
        return std::unexpected(RawFileIssue{kPreviewExportFailed, platform::error_text(staged.error())});
    }
    return std::optional(std::move(*staged));
}

// The staged preview flushed and read back from the storage; naming it, in the order of the files,
// is all that is left. A preview that fails is removed with its temporary file.
SearchedRaw verified_on_storage(core::StagedWrite staged) {
    if (auto verified = core::verify_staged_write(staged); !verified) {
        return std::unexpected(RawFileIssue{kPreviewExportFailed, platform::error_text(verified.error())});
    }
    return std::optional(std::move(staged));
}

// The outcomes of the loop, handed over in the order of the files: the issues carry their file's
// index, so that they come out in that order whichever group a preview was written with.
class ExtractionTally {
public:
    ExtractionTally(const core::DirectoryChain& destination, const fs::path& destination_path,
                    RawExtractionSummary& summary)
        : destination_(destination), destination_path_(destination_path), summary_(summary) {}

    // One file's search is over: it is counted, or its preview waits for its group's write.
    void found(std::size_t index, const fs::path& raw, SearchedRaw searched) {
        const fs::path target = destination_path_ / raw_preview_name(raw);
        if (!searched) {
            add_issue(index, raw, target, searched.error().code, std::move(searched.error().message));
        } else if (!*searched) {
            ++summary_.no_preview;
        } else {
            staged_.push_back(std::move(**searched));
            waiting_.push_back(Waiting{index, raw, target});
            if (staged_.size() == kPreviewsPerFlush) {
                write_group();
            }
        }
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

    // Starts writing the waiting previews while the next files are searched; the group written
    // before is collected first, so that one group at a time is written and the free names are
    // taken in the order of the files.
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

    // Each preview of the group counts as extracted only once named and its name flushed.
    void collect_written_group() {
        if (!writing_.valid()) {
            return;
        }
        WrittenGroup group = writing_.get();
        for (std::size_t i = 0; i < group.outcomes.size(); ++i) {
            if (group.outcomes[i]) {
                ++summary_.extracted;
            } else {
                const Waiting& file = group.waiting[i];
                add_issue(file.index, file.raw, file.target, kPreviewExportFailed,
                          platform::error_text(group.outcomes[i].error()));
            }
        }
    }

    void add_issue(std::size_t index, const fs::path& raw, const fs::path& target, std::string_view code,
                   std::string message) {
        issues_.emplace_back(index, preview_issue(raw, target, code, std::move(message)));
    }

    const core::DirectoryChain& destination_;
    const fs::path& destination_path_;
    RawExtractionSummary& summary_;
    std::vector<core::StagedWrite> staged_;
    std::vector<Waiting> waiting_;
    std::vector<NumberedIssue> issues_;
    std::future<WrittenGroup> writing_;  // last: a group still being written is waited for first
};

// Searches the files and verifies their previews on twice as many threads as may search at once.
// A search keeps a processor busy (reading, scanning, the proof decode) while a verification mostly
// waits for the storage (the flush, the read back), so a thread verifies a staged preview whenever
// one waits, and searches otherwise, at most `threads` at a time, each with one of as many head
// buffers. Each outcome is handed to the tally in the order of the files, whichever thread ended
// first. A thread takes the next file and tells its progress event in one step under the lock, so
// that the events come in the order of the files and each before its own file is read. No file is
// taken more than a few per searching thread ahead of the oldest one not yet tallied, so that a
// slow file holds back only a bounded number of temporary files. One thread at a time hands
// outcomes to the tally, outside the lock. Whatever a thread throws stops the work and is thrown
// again once every thread ended. Any one thread can do every step, so the work ends even on a
// machine that gives no second thread.
class RawSearches {
public:
    RawSearches(const std::vector<fs::path>& raws, const core::DirectoryChain& destination, const RawProgress& progress,
                ExtractionTally& tally, std::size_t threads)
        : raws_(raws),
          destination_(destination),
          progress_(progress),
          tally_(tally),
          heads_(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(raws.size(), 1))),
          ahead_(heads_.size() * kSearchedAheadPerThread),
          searched_(raws.size()) {
        for (std::size_t i = 0; i < heads_.size(); ++i) {
            free_heads_.push_back(i);
        }
    }

    void run() {
        runtime::for_each_at_once(heads_.size() * 2, [this](std::size_t) { serve(); });
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
    }

private:
    struct Unverified {
        std::size_t index = 0;
        core::StagedWrite staged;
    };

    void serve() noexcept {
        try {
            std::unique_lock lock(mutex_);
            while (true) {
                changed_.wait(lock, [&] { return stopped_ || !unverified_.empty() || may_search() || all_taken(); });
                if (stopped_) {
                    return;
                }
                if (!unverified_.empty()) {
                    verify_oldest(lock);
                } else if (may_search()) {
                    search_next(lock);
                } else {
                    return;  // every file taken; a file still searched is verified by its own thread
                }
            }
        } catch (...) {
            const std::scoped_lock lock(mutex_);
            stopped_ = true;
            if (!thrown_) {
                thrown_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    bool all_taken() const { return next_ >= raws_.size(); }

    bool may_search() const { return !free_heads_.empty() && !all_taken() && next_ < tallied_ + ahead_; }

    void verify_oldest(std::unique_lock<std::mutex>& lock) {
        Unverified waiting = std::move(unverified_.front());
        unverified_.pop_front();
        lock.unlock();
        SearchedRaw verified = verified_on_storage(std::move(waiting.staged));
        lock.lock();
        hand_over(lock, waiting.index, std::move(verified));
    }

    void search_next(std::unique_lock<std::mutex>& lock) {
        const std::size_t head = free_heads_.back();
        free_heads_.pop_back();
        const std::size_t index = next_++;
        progress_(records::ProgressPayload{index, raws_.size(), stem_text(raws_[index])});
        lock.unlock();
        SearchedRaw searched = search_and_stage(raws_[index], destination_, heads_[head]);
        lock.lock();
        free_heads_.push_back(head);
        changed_.notify_all();
        if (searched && *searched) {
            unverified_.push_back(Unverified{index, std::move(**searched)});
        } else {
            hand_over(lock, index, std::move(searched));
        }
    }

    // Stores the outcome; unless another thread is handing outcomes over already, hands over every
    // outcome that is next in the order of the files. Called and left with the lock held.
    void hand_over(std::unique_lock<std::mutex>& lock, std::size_t index, SearchedRaw searched) {
        searched_[index].emplace(std::move(searched));
        if (handing_over_) {
            return;
        }
        handing_over_ = true;
        while (!stopped_ && tallied_ < raws_.size() && searched_[tallied_]) {
            const std::size_t oldest = tallied_;
            SearchedRaw outcome = std::move(*searched_[oldest]);
            searched_[oldest].reset();
            lock.unlock();
            tally_.found(oldest, raws_[oldest], std::move(outcome));
            lock.lock();
            ++tallied_;
            changed_.notify_all();
        }
        handing_over_ = false;
    }

    const std::vector<fs::path>& raws_;
    const core::DirectoryChain& destination_;
    const RawProgress& progress_;
    ExtractionTally& tally_;
    std::vector<MediaBytes> heads_;  // one per search that may run at once
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> free_heads_;
    std::deque<Unverified> unverified_;                 // staged previews, oldest first
    std::vector<std::optional<SearchedRaw>> searched_;  // by file, until handed to the tally
    std::size_t next_ = 0;
    std::size_t tallied_ = 0;
    bool handing_over_ = false;
    bool stopped_ = false;
    std::exception_ptr thrown_;
};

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
    const std::optional<std::span<const std::uint8_t>> preview = ZV_TRY(find_preview_in_head(raw, head));
    if (!preview) {
        return std::optional<std::vector<std::uint8_t>>();
    }
    return std::optional(std::vector<std::uint8_t>(preview->begin(), preview->end()));
}

std::vector<RawPreviewProbe> probe_raw_previews(const std::vector<fs::path>& raws, std::size_t threads) {
    // Each probe is the file's own: the threads take the files in order and fill their places.
    std::vector<RawPreviewProbe> probes(raws.size());
    std::atomic<std::size_t> next = 0;
    runtime::for_each_at_once(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(raws.size(), 1)),
                              [&](std::size_t) {
                                  MediaBytes head;
                                  for (std::size_t i = next++; i < raws.size(); i = next++) {
                                      probes[i] = probe_one(raws[i], head);
                                  }
                              });
    return probes;
}

std::size_t raw_search_threads() noexcept { return std::max(1U, std::thread::hardware_concurrency()); }

std::string raw_preview_name(const fs::path& raw) { return stem_text(raw) + ".jpg"; }

std::expected<RawExtractionSummary, std::string> extract_raw_preview_files(const fs::path& source,
                                                                           const fs::path& destination,
                                                                           const RawProgress& progress,
                                                                           std::size_t threads) {
    ZV_TRY(core::refuse_dest_equals_source(source, destination));
    // Both folders stay pinned for the whole loop: neither can be swapped for a link meanwhile.
    const core::DirectoryChain source_chain = ZV_TRY(core::open_directory_chain(source));
    auto raws = ZV_TRY(inventory_folder_strict(source));
    keep_raw_files(raws);
    const core::OutputRoot destination_root = ZV_TRY(core::OutputRoot::pin(destination, true));
    const core::DirectoryChain& destination_chain = destination_root.chain();
    RawExtractionSummary summary;
    summary.dest_dir = platform::display_path(destination);
    summary.total = raws.size();
    ExtractionTally tally(destination_chain, destination, summary);
    RawSearches(raws, destination_chain, progress, tally, threads).run();
    tally.close();
    progress(records::ProgressPayload{raws.size(), raws.size(), std::string()});
    return summary;
}

}  // namespace zv::imaging
