#pragma once

// The move journal: every step of moving or copying a user's file in place is announced by a line
// before it and confirmed by a line after it, each line flushed to the disk on its own, so that a
// run cut short leaves a durable trace. Once a line fails, the journal refuses every later line,
// and with it every later move of the run.

#include "core/path_guard.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::core {

inline constexpr std::string_view kJournalFileName = "journal.jsonl";

// The states of a journal line.
inline constexpr std::string_view kJournalIntent = "intent";
inline constexpr std::string_view kJournalMoved = "moved";
inline constexpr std::string_view kJournalCopiedSourceRetained = "copied_source_retained";
inline constexpr std::string_view kJournalFinished = "finished";

inline constexpr std::string_view kJournalUnavailable = "Journal indisponible : aucun autre déplacement autorisé";

// The open journal of one run, owned by the one worker that writes it. Dropping it closes the
// file, then its folders; nothing is written on closing.
class MoveJournal {
public:
    MoveJournal(MoveJournal&&) noexcept = default;
    MoveJournal& operator=(MoveJournal&&) noexcept = default;
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;
    ~MoveJournal() = default;

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::string& operation_id() const noexcept { return operation_id_; }
    // Appends attempted so far.
    std::uint64_t sequence() const noexcept { return sequence_; }
    // Set by the first failed line, for good.
    bool failed() const noexcept { return failed_; }

private:
    friend platform::IoResult<MoveJournal> open_move_journal(const OutputRoot& root,
                                                             const std::filesystem::path& folder,
                                                             std::string operation_id);
    friend platform::IoResult<void> append_journal_event(MoveJournal& journal, std::string_view state,
                                                         const std::filesystem::path& source,
                                                         const std::filesystem::path& target,
                                                         std::optional<std::string_view> checksum);
    MoveJournal(DirectoryChain folder, std::filesystem::path path, std::string operation_id,
                platform::Handle file) noexcept;

    // Declared first so that it is released last, after the file.
    DirectoryChain folder_;
    std::filesystem::path path_;
    std::string operation_id_;
    platform::Handle file_;
    std::uint64_t sequence_ = 0;
    bool failed_ = false;
};

// Creates "journal.jsonl" in the folder, at or below the output root (created when missing; an
// existing journal fails the open and stays untouched) and flushes it empty to the disk.
platform::IoResult<MoveJournal> open_move_journal(const OutputRoot& root, const std::filesystem::path& folder,
                                                  std::string operation_id);

// Writes one line (version 1, the operation id, the next sequence number, the state, the paths as
// text, the checksum or null, the UTC time) and flushes it. A failed write or flush sets the latch
// and is returned; once set, every append fails with "Journal indisponible : aucun autre
// déplacement autorisé" and writes nothing.
platform::IoResult<void> append_journal_event(MoveJournal& journal, std::string_view state,
                                              const std::filesystem::path& source, const std::filesystem::path& target,
                                              std::optional<std::string_view> checksum);

}  // namespace zv::core
