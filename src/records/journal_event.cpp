/*
 * Reads and writes one move-journal line through the generic JSON record reader and writer, using
 * JournalEvent's field table.
 */
#include "records/journal_event.hpp"

#include "json/record.hpp"

namespace zv::records {

json::Result<JournalEvent> read_journal_event(std::string_view line) {
    return json::read_record_text<JournalEvent>(line);
}

std::string write_journal_event(const JournalEvent& event) { return json::write_record(event); }

}  // namespace zv::records
