// The move journal's line reader: a line it accepts is written back to the same event.

#include "fuzz_support.hpp"
#include "records/journal_event.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto event = zv::records::read_journal_event(zv::fuzz::text_of(data, size));
    if (!event) {
        return 0;
    }
    const auto again = zv::records::read_journal_event(zv::records::write_journal_event(*event));
    zv::fuzz::require(again.has_value() && *again == *event, "a journal line reads back the same");
    return 0;
}
