#pragma once

// The delivery check: a client delivery folder held against a delivery preset, an ordered list of
// deliverables. Each deliverable counts its files, qualifies what a decoder can qualify (its
// pictures decoded, the HD photos held against the contract's minimum size) and gets a status; the
// delivery gets a conformity verdict and the required deliverables still missing. Only reads.

#include "records/tool_args.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::imaging {

inline constexpr std::string_view kInvalidPhotoRequirements =
    "Critères HD invalides : dimensions positives et grand côté supérieur ou égal au petit côté requis";
inline constexpr std::string_view kUnknownDeliveryPreset = "Preset de livraison inconnu";

struct DeliveryRequirement {
    std::string_view key;
    std::string_view label;
    std::span<const std::string_view> extensions;  // upper case
    std::span<const std::string_view> words;       // for the keys without a segment rule
    std::uint32_t min_count = 1;
    bool required = false;
};

struct DeliveryPreset {
    std::string_view key;
    std::string_view label;
    std::span<const DeliveryRequirement> requirements;
};

// The two presets, in the order the page lists them.
std::span<const DeliveryPreset> delivery_presets();

// A file of the delivery and its key: its path relative to the checked folder (the whole path
// when it does not lie under it), as text, ASCII letters upper-cased.
struct DeliveryFile {
    std::filesystem::path path;
    std::string key;
};

std::vector<DeliveryFile> collect_delivery_files(const std::filesystem::path& folder,
                                                 const std::vector<std::filesystem::path>& files);

// The folder and file names of a key, split at every "/" and "\", empty pieces kept.
std::vector<std::string_view> collect_split_pieces(std::string_view key);

// Whether the file belongs to the deliverable: its extension is one of the deliverable's, and its
// place agrees. Web photos need a folder (or name) "PHOTOS_WEB" or "WEB"; HD photos one named
// "PHOTOS_HD" or "HD" and none of the web ones; the others one of their words anywhere in the key.
bool match_delivery_item(const DeliveryRequirement& requirement, const DeliveryFile& file);

struct DeliveryItem {
    std::string key;
    std::string label;
    std::string status;  // "missing", "partial", "present" or "unqualified"
    bool required = false;
    std::uint64_t found_count = 0;
    std::string qualification;  // "not_checked", "unqualified" or "qualified"
    std::string qualification_message;

    friend bool operator==(const DeliveryItem&, const DeliveryItem&) = default;

    static constexpr std::string_view json_name = "DeliveryItem";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&DeliveryItem::key>("key"), json::field<&DeliveryItem::label>("label"),
                        json::field<&DeliveryItem::status>("status"), json::field<&DeliveryItem::required>("required"),
                        json::field<&DeliveryItem::found_count>("foundCount"),
                        json::field<&DeliveryItem::qualification>("qualification"),
                        json::field<&DeliveryItem::qualification_message>("qualificationMessage"));
};

struct DeliveryReport {
    std::string preset;
    std::string root;
    std::string conformity;  // "conforme", "partiel" or "non_conforme"
    std::vector<DeliveryItem> items;
    std::optional<records::PhotoRequirements> photo_requirements;
    std::vector<std::string> missing_required;

    friend bool operator==(const DeliveryReport&, const DeliveryReport&) = default;

    static constexpr std::string_view json_name = "DeliveryReport";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&DeliveryReport::preset>("preset"), json::field<&DeliveryReport::root>("root"),
        json::field<&DeliveryReport::conformity>("conformity"), json::field<&DeliveryReport::items>("items"),
        json::field<&DeliveryReport::photo_requirements>("photoRequirements"),
        json::field<&DeliveryReport::missing_required>("missingRequired"));
};

// The check, its refusals tested in this order: the requirements (kInvalidPhotoRequirements), the
// preset (kUnknownDeliveryPreset), the strict listing of the folder ("Lecture du dossier : " and
// the listing's text, so that a link anywhere in the delivery refuses it), then the safe open of
// every file ("Lecture du dossier : {path} : {why}" for a pipe or a device file). A picture
// that cannot be read or decoded is no failure: its deliverable is "unqualified", with why.
std::expected<DeliveryReport, std::string> check_delivery_folder(
    std::string_view folder, std::string_view preset_key,
    const std::optional<records::PhotoRequirements>& requirements);

}  // namespace zv::imaging
