/*
 * Opens the move journal of one run and appends flushed JSON lines to it. open_move_journal pins
 * the folder chain, creates the journal file and flushes both the file and its folder before
 * handing the journal back. append_journal_event then shares the journal's sequence counter and
 * failure latch. Each line carries the next number, and the first failed write or flush stops
 * every later append.
 */
#include "core/journal.hpp"

#include "core/safe_write.hpp"
#include "platform/path_text.hpp"
#include "records/journal_event.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::core {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

MoveJournal::MoveJournal(DirectoryChain folder, std::filesystem::path path, std::string operation_id,
                         platform::Handle file) noexcept
    : folder_(std::move(folder)),
      path_(std::move(path)),
      operation_id_(std::move(operation_id)),
      file_(std::move(file)) {}

IoResult<MoveJournal> open_move_journal(const OutputRoot& root, const std::filesystem::path& folder,
                                        std::string operation_id) {
    auto chain = ZV_TRY(root.open_folder(folder, true));
    auto file = ZV_TRY(platform::open_at(chain.folder(), kJournalFileName, platform::OpenMode::create_private_file));
    // The file's content and its entry in the folder both reach the disk before the first move.
    ZV_TRY(platform::flush_handle(file));
    ZV_TRY(platform::flush_handle(chain.folder()));
    auto path = folder / kJournalFileName;
    return MoveJournal(std::move(chain), std::move(path), std::move(operation_id), std::move(file));
}

IoResult<void> append_journal_event(MoveJournal& journal, std::string_view state, const std::filesystem::path& source,
                                    const std::filesystem::path& target, std::optional<std::string_view> checksum) {
    if (journal.failed_) {
        return std::unexpected(IoError::own(IoErrorKind::other, std::string(kJournalUnavailable)));
    }
    // The counter rises before the write, so a failed line still uses up its number and sequence()
    // counts attempts, not successes. The first line gets 1.
    ++journal.sequence_;
    records::JournalEvent event;
    event.version = 1;
    event.operation_id = journal.operation_id_;
    event.sequence = journal.sequence_;
    event.state = std::string(state);
    event.source = platform::display_path(source);
    event.target = platform::display_path(target);
    if (checksum) {
        event.checksum = std::string(*checksum);
    }
    event.at = runtime::now_rfc3339_utc();
    // The line is built whole in memory and written from that one buffer.
    const std::string line = records::write_journal_event(event) + "\n";
    auto written = write_all(journal.file_, std::as_bytes(std::span(line.data(), line.size())));
    if (written) {
        // The flush runs only after a complete write. A failed write skips the flush and goes
        // straight to the latch.
        written = platform::flush_handle(journal.file_);
    }
    if (!written) {
        // The latch is never cleared. This caller still gets the real error, while every later
        // call gets kJournalUnavailable and writes nothing.
        journal.failed_ = true;
    }
    return written;
}

}  // namespace zv::core
