/*
 * Reads a backup manifest through the generic JSON record reader. It writes the manifest by hand
 * so that the layout stays fixed: two spaces per level, members in a set order, journals one level
 * deeper. The restore preview goes through the generic record writer instead.
 */
#include "records/backup_manifest.hpp"

#include "json/record.hpp"
#include "json/writer.hpp"

#include <string_view>

namespace zv::records {

json::Result<Manifest> read_manifest(std::string_view bytes) { return json::read_record_text<Manifest>(bytes); }

namespace {

void append_member(std::string& out, std::string_view indent, std::string_view key) {
    out += indent;
    json::append_json_string(out, key);
    out += ": ";
}

void append_text_member(std::string& out, std::string_view indent, std::string_view key, std::string_view value) {
    append_member(out, indent, key);
    json::append_json_string(out, value);
}

// The object opens at four spaces and its members sit at six, because it is two levels inside the
// manifest.
void append_journal(std::string& out, const JournalCopy& copy) {
    out += "    {\n";
    append_text_member(out, "      ", "original_path", copy.original_path);
    out += ",\n";
    append_text_member(out, "      ", "file_name", copy.file_name);
    out += ",\n";
    append_text_member(out, "      ", "sha256", copy.sha256);
    out += "\n    }";
}

}  // namespace

std::string serialize_manifest(const Manifest& manifest) {
    std::string out = "{\n";
    append_member(out, "  ", "format");
    out += std::to_string(manifest.format) + ",\n";
    append_text_member(out, "  ", "createdAt", manifest.created_at);
    out += ",\n";
    append_member(out, "  ", "schemaVersion");
    out += std::to_string(manifest.schema_version) + ",\n";
    append_text_member(out, "  ", "sha256", manifest.sha256);
    out += ",\n";
    append_member(out, "  ", "journals");
    // An empty list stays on its key's line as "journals": []. Otherwise each journal object
    // starts on its own line, with a comma before every object after the first.
    if (manifest.journals.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < manifest.journals.size(); ++i) {
            if (i > 0) out += ",\n";
            append_journal(out, manifest.journals[i]);
        }
        out += "\n  ]";
    }
    out += "\n}";
    return out;
}

std::string serialize_restore_preview(const RestorePreview& preview) { return json::write_record(preview); }

}  // namespace zv::records
