#pragma once

// One line of a move journal ("journal.jsonl"): a step of moving or copying one of the user's
// files, written before and after the step. The reader checks the JSON form and the types
// only; what the values must be (version 1, the session's id, consecutive sequence numbers,
// known states) is for the journal's readers to judge.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::records {

struct JournalEvent {
    std::uint32_t version = 0;
    std::string operation_id;
    std::uint64_t sequence = 0;
    std::string state;
    std::string source;
    std::string target;
    std::optional<std::string> checksum;
    std::string at;

    friend bool operator==(const JournalEvent&, const JournalEvent&) = default;

    static constexpr std::string_view json_name = "JournalEvent";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&JournalEvent::version>("version"), json::field<&JournalEvent::operation_id>("operationId"),
        json::field<&JournalEvent::sequence>("sequence"), json::field<&JournalEvent::state>("state"),
        json::field<&JournalEvent::source>("source"), json::field<&JournalEvent::target>("target"),
        json::field<&JournalEvent::checksum>("checksum"), json::field<&JournalEvent::at>("at"));
};

// Reads the bytes of one line, with or without its line feed. Errors end with
// " at line {} column {}".
json::Result<JournalEvent> read_journal_event(std::string_view line);

// The line as the journal stores it, without its line feed: one compact object, the eight
// keys in declared order, `checksum` null when there is none.
std::string write_journal_event(const JournalEvent& event);

}  // namespace zv::records
