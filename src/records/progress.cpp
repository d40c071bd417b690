#include "records/progress.hpp"

#include "json/record.hpp"

#include <utility>

namespace zv::records {

std::string serialize_progress_payload(const ProgressPayload& payload) { return json::write_record(payload); }

void report_progress(const ProgressListener& listener, std::uint64_t done, std::uint64_t total,
                     std::string current_name) noexcept {
    if (!listener) {
        return;
    }
    try {
        listener(ProgressPayload{done, total, std::move(current_name)});
    } catch (...) {
        // A listener that fails changes nothing in the work it follows.
    }
}

}  // namespace zv::records
