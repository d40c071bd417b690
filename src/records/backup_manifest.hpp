#pragma once

// The manifest of a studio-database backup folder ("manifest.json"), the journals it lists, and
// the summary of a verified backup that the preview and the export reply with. The manifest is
// read from its file's text, so a key given twice is refused and every fault names its line.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::records {

// One move journal copied into the backup folder. Its keys keep the snake_case of the stored form.
struct JournalCopy {
    std::string original_path;  // the journal's path as the catalogue's operation names it
    std::string file_name;      // "journal-{n}.jsonl" in the backup folder
    std::string sha256;         // of the copy, lower-case hexadecimal

    friend bool operator==(const JournalCopy&, const JournalCopy&) = default;

    static constexpr std::string_view json_name = "JournalCopy";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&JournalCopy::original_path>("original_path"),
                        json::field<&JournalCopy::file_name>("file_name"), json::field<&JournalCopy::sha256>("sha256"));
};

// Which versions are accepted (format 1, schema 4) is the backup reader's check, not the record's.
struct Manifest {
    std::uint32_t format = 0;
    std::string created_at;
    std::int64_t schema_version = 0;
    std::string sha256;  // of the folder's "studio.db", lower-case hexadecimal
    std::vector<JournalCopy> journals;

    friend bool operator==(const Manifest&, const Manifest&) = default;

    static constexpr std::string_view json_name = "Manifest";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&Manifest::format>("format"), json::field<&Manifest::created_at>("createdAt"),
                        json::field<&Manifest::schema_version>("schemaVersion"),
                        json::field<&Manifest::sha256>("sha256"), json::field<&Manifest::journals>("journals"));
};

// Reads the bytes of "manifest.json"; errors end with " at line {} column {}".
json::Result<Manifest> read_manifest(std::string_view bytes);

// The text of "manifest.json": indented by two spaces per level, one member per line, an empty
// journal list as "[]" on its key's line, and no line break after the closing brace.
std::string serialize_manifest(const Manifest& manifest);

struct RestorePreview {
    std::string directory;
    std::string created_at;
    std::int64_t schema_version = 0;
    std::int64_t projects = 0;
    std::int64_t drafts = 0;
    std::uint64_t journals = 0;
    // The backup's fingerprint, which a restore must find unchanged.
    std::string sha256;

    friend bool operator==(const RestorePreview&, const RestorePreview&) = default;

    static constexpr std::string_view json_name = "RestorePreview";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&RestorePreview::directory>("directory"), json::field<&RestorePreview::created_at>("createdAt"),
        json::field<&RestorePreview::schema_version>("schemaVersion"),
        json::field<&RestorePreview::projects>("projects"), json::field<&RestorePreview::drafts>("drafts"),
        json::field<&RestorePreview::journals>("journals"), json::field<&RestorePreview::sha256>("sha256"));
};

std::string serialize_restore_preview(const RestorePreview& preview);

}  // namespace zv::records
