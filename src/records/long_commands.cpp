/*
 * Holds the table of long-running commands with the arguments each one takes, and reads those
 * arguments from a JSON value. find_long_command looks a name up in the table.
 * read_long_command_args then reads the command's argument specs in order through read_one, into a
 * LongCommandArgs whose typed getters return the values. Reading stops at the first argument that
 * fails, and an exception thrown while reading is returned as error text.
 */
#include "records/long_commands.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace zv::records {

namespace {

using enum LongArgKind;

// Commands share these argument lists (folder_only serves ten of them). A list's order is the
// order in which its arguments are read and their errors found.
constexpr std::array<LongArgSpec, 1> folder_only{{{"folder", text}}};
constexpr std::array<LongArgSpec, 1> path_only{{{"path", text}}};
constexpr std::array<LongArgSpec, 2> source_dest{{{"source", text}, {"dest", text}}};
constexpr std::array<LongArgSpec, 2> plan_and_mode{{{"planId", text}, {"mode", text}}};
constexpr std::array<LongArgSpec, 2> backup{{{"source", text}, {"destinations", text_list}}};
constexpr std::array<LongArgSpec, 3> quarantine{
    {{"sourceFolder", text}, {"files", text_list}, {"quarantineDir", text}}};
constexpr std::array<LongArgSpec, 2> session{{{"sessionDir", text}, {"sourceFolder", text}}};
constexpr std::array<LongArgSpec, 3> delivery{
    {{"folder", text}, {"preset", text}, {"photoRequirements", photo_requirements}}};
constexpr std::array<LongArgSpec, 3> web_plan{{{"source", text}, {"dest", text}, {"prefix", text}}};
constexpr std::array<LongArgSpec, 4> web_optimize{
    {{"source", text}, {"dest", text}, {"preset", text}, {"prefix", text}}};
constexpr std::array<LongArgSpec, 3> selection{{{"sourceFolder", text}, {"files", text_list}, {"destDir", text}}};
constexpr std::array<LongArgSpec, 4> ordered{
    {{"sourceFolder", text}, {"files", text_list}, {"destDir", text}, {"prefix", text}}};
constexpr std::array<LongArgSpec, 2> pair{{{"before", text}, {"after", text}}};
constexpr std::array<LongArgSpec, 4> pair_preview{
    {{"before", text}, {"after", text}, {"layout", text}, {"vertical", flag}}};
constexpr std::array<LongArgSpec, 5> pair_export{
    {{"before", text}, {"after", text}, {"dest", text}, {"layout", text}, {"vertical", flag}}};
constexpr std::array<LongArgSpec, 2> brand{{{"folder", text}, {"profile", brand_profile}}};
constexpr std::array<LongArgSpec, 3> album_export{
    {{"sourceFolder", text}, {"chapters", album_chapters}, {"dest", text}}};
constexpr std::array<LongArgSpec, 2> folder_to_dest_dir{{{"folder", text}, {"destDir", text}}};
constexpr std::array<LongArgSpec, 2> folder_to_dest{{{"folder", text}, {"dest", text}}};
constexpr std::array<LongArgSpec, 3> testimonial{{{"id", text}, {"sourceFolder", text}, {"dest", text}}};
constexpr std::array<LongArgSpec, 2> markers{{{"destDir", text}, {"markers", video_markers}}};

// The 31 must match the entries: one more does not compile, and one fewer leaves a
// value-initialised entry. Only scan_media_folder sets the third member. Lookups run in this
// order, so the first of two equal names wins.
constexpr std::array<LongCommandSpec, 31> table{{
    {"scan_media_folder", folder_only, true},
    {"list_folder_images", folder_only},
    {"plan_media_sort", source_dest},
    {"apply_media_sort", plan_and_mode},
    {"run_backup", backup},
    {"find_duplicates", folder_only},
    {"quarantine_duplicates", quarantine},
    {"preview_quarantine_restore", session},
    {"restore_quarantine", session},
    {"check_delivery", delivery},
    {"verify_gallery", folder_only},
    {"plan_web_optimize", web_plan},
    {"optimize_gallery", web_optimize},
    {"score_portfolio", folder_only},
    {"find_hero_shots", folder_only},
    {"export_selection", selection},
    {"export_ordered", ordered},
    {"match_before_after", pair},
    {"preview_before_after", pair_preview},
    {"export_before_after", pair_export},
    {"analyze_brand", brand},
    {"plan_album", folder_only},
    {"export_album", album_export},
    {"gallery_report", folder_only},
    {"export_gallery_report", folder_to_dest_dir},
    {"scan_raw_previews", folder_only},
    {"extract_raw_previews", folder_to_dest},
    {"export_testimonial", testimonial},
    {"export_video_markers", markers},
    {"detect_video_highlights", path_only},
    {"analyze_coverage", folder_only},
}};

// Moves either the value or the error into the variant result, so every branch of read_one returns
// one type.
template <class T>
json::Result<LongCommandArgs::ArgValue> widen(json::Result<T> read) {
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return LongCommandArgs::ArgValue(std::move(*read));
}

json::Result<LongCommandArgs::ArgValue> read_one(const LongArgSpec& spec, const json::Value& args) {
    switch (spec.kind) {
        case text: return widen(read_text_arg(args, spec.key));
        case text_list: return widen(read_text_list_arg(args, spec.key));
        case flag: return widen(read_flag_arg(args, spec.key));
        case brand_profile: return widen(read_brand_profile_arg(args, spec.key));
        case photo_requirements: return widen(read_photo_requirements_arg(args, spec.key));
        case album_chapters: return widen(read_album_chapters_arg(args, spec.key));
        case video_markers: return widen(read_video_markers_arg(args, spec.key));
    }
    // Reached only when kind holds a value outside the listed enumerators.
    throw std::logic_error("unknown argument kind");
}

}  // namespace

std::span<const LongCommandSpec> long_commands() { return table; }

// A linear search by name. The pointer points into the static table and stays valid for the whole
// run, or is null for an unknown name.
const LongCommandSpec* find_long_command(std::string_view name) {
    const auto found = std::ranges::find(table, name, &LongCommandSpec::name);
    return found == table.end() ? nullptr : &*found;
}

// The key is kept as a view, so its characters must outlive these arguments;
// read_long_command_args passes keys from the static spec tables. A repeated key is added again,
// not merged.
void LongCommandArgs::add(std::string_view key, ArgValue value) { values_.emplace_back(key, std::move(value)); }

template <class T>
const T& LongCommandArgs::get(std::string_view key) const {
    // The first pair with the key wins. A key never read, or read as another kind, throws
    // logic_error instead of giving an empty value.
    const auto found = std::ranges::find(values_, key, &std::pair<std::string_view, ArgValue>::first);
    if (found == values_.end() || !std::holds_alternative<T>(found->second)) {
        throw std::logic_error("argument `" + std::string(key) + "` not read in that kind");
    }
    return std::get<T>(found->second);
}

const std::string& LongCommandArgs::text(std::string_view key) const { return get<std::string>(key); }

const std::vector<std::string>& LongCommandArgs::texts(std::string_view key) const {
    return get<std::vector<std::string>>(key);
}

bool LongCommandArgs::flag(std::string_view key) const { return get<bool>(key); }

const BrandProfile& LongCommandArgs::brand_profile(std::string_view key) const { return get<BrandProfile>(key); }

// The stored alternative is itself optional, so a read argument can still hold nothing.
const std::optional<PhotoRequirements>& LongCommandArgs::photo_requirements(std::string_view key) const {
    return get<std::optional<PhotoRequirements>>(key);
}

const std::vector<AlbumChapter>& LongCommandArgs::album_chapters(std::string_view key) const {
    return get<std::vector<AlbumChapter>>(key);
}

const std::vector<VideoMarker>& LongCommandArgs::video_markers(std::string_view key) const {
    return get<std::vector<VideoMarker>>(key);
}

json::Result<LongCommandArgs> read_long_command_args(const LongCommandSpec& command, const json::Value& args) {
    // The try also covers the readers, so any std::exception they throw becomes the error's text,
    // including read_one's logic_error.
    try {
        LongCommandArgs values;
        for (const auto& spec : command.args) {
            auto read = read_one(spec, args);
            // The first failing argument ends the read, and the values already read are dropped.
            if (!read) {
                return std::unexpected(std::move(read.error()));
            }
            values.add(spec.key, std::move(*read));
        }
        return values;
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace zv::records
