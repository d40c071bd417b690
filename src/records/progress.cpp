#include "records/progress.hpp"

#include "json/record.hpp"

namespace zv::records {

std::string serialize_progress_payload(const ProgressPayload& payload) { return json::write_record(payload); }

}  // namespace zv::records
