#pragma once

// The studio-wide settings, kept by the catalogue as one JSON text and edited on the settings
// page. The record carries no limits of its own: a stored or default record is used as it is,
// and the checks of a save belong to the catalogue's save.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "json/args.hpp"
#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::records {

struct StudioSettings {
    std::string studio_name = "Karndel";
    std::string contact_email;
    std::string default_project_folder;
    std::string default_export_folder;
    std::string export_prefix = "studio";
    std::uint32_t thumbnail_cache_mb = 512;

    friend bool operator==(const StudioSettings&, const StudioSettings&) = default;

    static constexpr std::string_view json_name = "StudioSettings";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&StudioSettings::studio_name>("studioName"),
                        json::field<&StudioSettings::contact_email>("contactEmail"),
                        json::field<&StudioSettings::default_project_folder>("defaultProjectFolder"),
                        json::field<&StudioSettings::default_export_folder>("defaultExportFolder"),
                        json::field<&StudioSettings::export_prefix>("exportPrefix"),
                        json::field<&StudioSettings::thumbnail_cache_mb>("thumbnailCacheMb"));
};

// The settings in force while none were ever saved: "Karndel", "studio", 512 MB.
StudioSettings default_studio_settings();

// The one text form: compact, keys in the declared order. Stored by the catalogue and sent as
// the reply of both settings commands.
std::string serialize_studio_settings(const StudioSettings& settings);

// Reads the `settings` argument (a parsed value).
json::Result<StudioSettings> read_studio_settings(const json::Value& value);

// Reads the stored text; errors carry " at line {} column {}".
json::Result<StudioSettings> parse_studio_settings(std::string_view text);

// Takes the argument "settings" of `save_studio_settings` out of the request and reads it; the
// error is the command error "invalid args `settings` for command `save_studio_settings`: ...".
json::Result<StudioSettings> read_studio_settings_arg(const json::Payload& payload);

}  // namespace zv::records
