#include "records/backup_manifest.hpp"

#include "json/record.hpp"

namespace zv::records {

json::Result<Manifest> read_manifest(std::string_view bytes) { return json::read_record_text<Manifest>(bytes); }

std::string serialize_restore_preview(const RestorePreview& preview) { return json::write_record(preview); }

}  // namespace zv::records
