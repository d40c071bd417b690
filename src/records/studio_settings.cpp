/*
 * Reads and writes the settings record, each function a one-line call into the shared record code
 * driven by the struct's field list.
 */
#include "records/studio_settings.hpp"

#include "json/record.hpp"

namespace zv::records {

// The member initialisers of StudioSettings supply every default value.
StudioSettings default_studio_settings() { return StudioSettings{}; }

std::string serialize_studio_settings(const StudioSettings& settings) { return json::write_record(settings); }

json::Result<StudioSettings> read_studio_settings(const json::Value& value) {
    return json::read_record<StudioSettings>(value);
}

json::Result<StudioSettings> parse_studio_settings(std::string_view text) {
    return json::read_record_text<StudioSettings>(text);
}

// The command and argument names given here appear in the error text.
json::Result<StudioSettings> read_studio_settings_arg(const json::Payload& payload) {
    return json::arg_record<StudioSettings>(payload, "save_studio_settings", "settings");
}

}  // namespace zv::records
