#pragma once

// Results of the picture tools and exports, and the EXIF reply. The long commands hand their
// results over as JSON values (json::to_value: object keys in ascending byte order); the EXIF
// reply is written as text in declared order (json::write_record).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::records {

// The technical measures of a picture; all but width and height on 0-100.
struct ImageScores {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t sharpness = 0;
    std::uint32_t exposure = 0;
    std::uint32_t resolution = 0;
    std::uint32_t ratio = 0;
    std::uint32_t technical = 0;

    friend bool operator==(const ImageScores&, const ImageScores&) = default;

    static constexpr std::string_view json_name = "ImageScores";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&ImageScores::width>("width"), json::field<&ImageScores::height>("height"),
        json::field<&ImageScores::sharpness>("sharpness"), json::field<&ImageScores::exposure>("exposure"),
        json::field<&ImageScores::resolution>("resolution"), json::field<&ImageScores::ratio>("ratio"),
        json::field<&ImageScores::technical>("technical"));
};

// How well a picture serves as a website banner.
struct HeroAnalysis {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string orientation;  // "landscape", "portrait" or "square"
    std::uint32_t hero_score = 0;
    std::uint32_t technical = 0;
    std::string text_zone;  // "top", "bottom", "left", "right" or "none"
    std::uint32_t text_space = 0;
    bool recommend_desktop = false;
    bool recommend_mobile = false;

    friend bool operator==(const HeroAnalysis&, const HeroAnalysis&) = default;

    static constexpr std::string_view json_name = "HeroAnalysis";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&HeroAnalysis::width>("width"), json::field<&HeroAnalysis::height>("height"),
        json::field<&HeroAnalysis::orientation>("orientation"), json::field<&HeroAnalysis::hero_score>("heroScore"),
        json::field<&HeroAnalysis::technical>("technical"), json::field<&HeroAnalysis::text_zone>("textZone"),
        json::field<&HeroAnalysis::text_space>("textSpace"),
        json::field<&HeroAnalysis::recommend_desktop>("recommendDesktop"),
        json::field<&HeroAnalysis::recommend_mobile>("recommendMobile"));
};

// The colour traits of a picture on 0-100, the scale of BrandProfile.
struct ImageTraits {
    std::uint32_t brightness = 0;
    std::uint32_t saturation = 0;
    std::uint32_t contrast = 0;
    std::uint32_t warmth = 0;

    friend bool operator==(const ImageTraits&, const ImageTraits&) = default;

    static constexpr std::string_view json_name = "ImageTraits";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&ImageTraits::brightness>("brightness"), json::field<&ImageTraits::saturation>("saturation"),
        json::field<&ImageTraits::contrast>("contrast"), json::field<&ImageTraits::warmth>("warmth"));
};

// A file that an export could not write. `path` repeats `source`.
struct ExportIssue {
    std::string source;
    std::string target;
    std::string code;  // "COPY_FAILED", "MANIFEST_WRITE_FAILED", "EXPORT_FAILED", ...
    std::string message;
    std::string path;

    friend bool operator==(const ExportIssue&, const ExportIssue&) = default;

    static constexpr std::string_view json_name = "ExportIssue";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&ExportIssue::source>("source"), json::field<&ExportIssue::target>("target"),
                        json::field<&ExportIssue::code>("code"), json::field<&ExportIssue::message>("message"),
                        json::field<&ExportIssue::path>("path"));
};

// One file of an analysed folder, in its plain form (the folder-image listing). The measured
// forms below add their measure after these four keys.
struct FolderMediaEntry {
    std::string path;
    std::string file_name;         // empty when the path has no final component
    std::string media_type;        // "unknown" without a (valid) extension
    std::uint64_t size_bytes = 0;  // 0 when the metadata cannot be read

    friend bool operator==(const FolderMediaEntry&, const FolderMediaEntry&) = default;

    static constexpr std::string_view json_name = "FolderMediaEntry";
    static constexpr auto json_fields = std::make_tuple(json::field<&FolderMediaEntry::path>("path"),
                                                        json::field<&FolderMediaEntry::file_name>("fileName"),
                                                        json::field<&FolderMediaEntry::media_type>("mediaType"),
                                                        json::field<&FolderMediaEntry::size_bytes>("sizeBytes"));
};

// An entry of the album plan.
struct AlbumPlanEntry : FolderMediaEntry {
    std::uint32_t technical = 0;

    friend bool operator==(const AlbumPlanEntry&, const AlbumPlanEntry&) = default;

    static constexpr std::string_view json_name = "AlbumPlanEntry";
    static constexpr auto json_fields = std::tuple_cat(
        FolderMediaEntry::json_fields, std::make_tuple(json::field<&AlbumPlanEntry::technical>("technical")));
};

// An entry of the portfolio ranking.
struct PortfolioEntry : FolderMediaEntry {
    ImageScores scores;

    friend bool operator==(const PortfolioEntry&, const PortfolioEntry&) = default;

    static constexpr std::string_view json_name = "PortfolioEntry";
    static constexpr auto json_fields =
        std::tuple_cat(FolderMediaEntry::json_fields, std::make_tuple(json::field<&PortfolioEntry::scores>("scores")));
};

// An entry of the hero-shot ranking.
struct HeroShotEntry : FolderMediaEntry {
    HeroAnalysis analysis;

    friend bool operator==(const HeroShotEntry&, const HeroShotEntry&) = default;

    static constexpr std::string_view json_name = "HeroShotEntry";
    static constexpr auto json_fields = std::tuple_cat(
        FolderMediaEntry::json_fields, std::make_tuple(json::field<&HeroShotEntry::analysis>("analysis")));
};

// An entry of the brand analysis: the picture's traits and its score against the profile.
struct BrandEntry : FolderMediaEntry {
    ImageTraits traits;
    std::uint32_t brand_score = 0;

    friend bool operator==(const BrandEntry&, const BrandEntry&) = default;

    static constexpr std::string_view json_name = "BrandEntry";
    static constexpr auto json_fields = std::tuple_cat(
        FolderMediaEntry::json_fields, std::make_tuple(json::field<&BrandEntry::traits>("traits"),
                                                       json::field<&BrandEntry::brand_score>("brandScore")));
};

// The result of a selection or carousel export. `failed` counts failed copies, plus one when the
// manifest could not be written (then `manifest_error` holds why, and `errors` ends with it).
struct ExportSummary {
    std::string dest_dir;
    std::uint64_t copied = 0;
    std::uint64_t failed = 0;
    std::vector<ExportIssue> errors;
    std::optional<std::string> manifest_error;

    friend bool operator==(const ExportSummary&, const ExportSummary&) = default;

    static constexpr std::string_view json_name = "ExportSummary";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&ExportSummary::dest_dir>("destDir"), json::field<&ExportSummary::copied>("copied"),
                        json::field<&ExportSummary::failed>("failed"), json::field<&ExportSummary::errors>("errors"),
                        json::field<&ExportSummary::manifest_error>("manifestError"));
};

// The result of an album export; `chapters` counts only the chapters that had a picture.
struct AlbumExportSummary {
    std::string dest_dir;
    std::uint64_t copied = 0;
    std::uint64_t failed = 0;
    std::uint64_t chapters = 0;
    std::vector<ExportIssue> errors;

    friend bool operator==(const AlbumExportSummary&, const AlbumExportSummary&) = default;

    static constexpr std::string_view json_name = "AlbumExportSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&AlbumExportSummary::dest_dir>("destDir"), json::field<&AlbumExportSummary::copied>("copied"),
        json::field<&AlbumExportSummary::failed>("failed"), json::field<&AlbumExportSummary::chapters>("chapters"),
        json::field<&AlbumExportSummary::errors>("errors"));
};

// What a picture's EXIF block tells; each value absent when the block lacks it.
struct MediaExif {
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
    std::optional<std::string> lens;
    std::optional<std::string> captured_at;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> iso;
    std::optional<std::string> exposure;
    std::optional<std::string> aperture;
    std::optional<std::string> focal_length;

    friend bool operator==(const MediaExif&, const MediaExif&) = default;

    static constexpr std::string_view json_name = "MediaExif";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&MediaExif::camera_make>("cameraMake"), json::field<&MediaExif::camera_model>("cameraModel"),
        json::field<&MediaExif::lens>("lens"), json::field<&MediaExif::captured_at>("capturedAt"),
        json::field<&MediaExif::width>("width"), json::field<&MediaExif::height>("height"),
        json::field<&MediaExif::iso>("iso"), json::field<&MediaExif::exposure>("exposure"),
        json::field<&MediaExif::aperture>("aperture"), json::field<&MediaExif::focal_length>("focalLength"));
};

}  // namespace zv::records
