#pragma once

// The gallery report: a finished client gallery summed up from real measures (formats, technical
// score bands, colour averages and their mood words, the best-scored pictures), and the same
// summary written as a Markdown document headed with the studio's name and contact.

#include "records/progress.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::imaging {

inline constexpr std::string_view kGalleryReportFileName = "rapport_galerie.md";

struct QualityBands {
    std::uint64_t excellent = 0;   // technical 90-100
    std::uint64_t tres_bon = 0;    // 75-89
    std::uint64_t correct = 0;     // 60-74
    std::uint64_t a_verifier = 0;  // 40-59
    std::uint64_t faible = 0;      // 0-39

    friend bool operator==(const QualityBands&, const QualityBands&) = default;

    static constexpr std::string_view json_name = "QualityBands";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&QualityBands::excellent>("excellent"), json::field<&QualityBands::tres_bon>("tresBon"),
        json::field<&QualityBands::correct>("correct"), json::field<&QualityBands::a_verifier>("aVerifier"),
        json::field<&QualityBands::faible>("faible"));
};

struct TopShot {
    std::string path;
    std::string file_name;
    std::uint32_t technical = 0;

    friend bool operator==(const TopShot&, const TopShot&) = default;

    static constexpr std::string_view json_name = "TopShot";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&TopShot::path>("path"), json::field<&TopShot::file_name>("fileName"),
                        json::field<&TopShot::technical>("technical"));
};

struct GalleryQualitySummary {
    std::uint64_t total_analyzed = 0;
    std::map<std::string, std::uint64_t> by_format;  // upper-cased extension → count, keys in byte order
    QualityBands bands;
    std::uint32_t avg_technical = 0;
    std::uint32_t avg_sharpness = 0;
    std::uint32_t avg_exposure = 0;
    std::uint32_t avg_brightness = 0;
    std::uint32_t avg_saturation = 0;
    std::uint32_t avg_contrast = 0;
    std::uint32_t avg_warmth = 0;
    std::string ambiance;
    std::vector<TopShot> top_shots;  // at most 8, best first

    friend bool operator==(const GalleryQualitySummary&, const GalleryQualitySummary&) = default;

    static constexpr std::string_view json_name = "GalleryQualitySummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&GalleryQualitySummary::total_analyzed>("totalAnalyzed"),
        json::field<&GalleryQualitySummary::by_format>("byFormat"), json::field<&GalleryQualitySummary::bands>("bands"),
        json::field<&GalleryQualitySummary::avg_technical>("avgTechnical"),
        json::field<&GalleryQualitySummary::avg_sharpness>("avgSharpness"),
        json::field<&GalleryQualitySummary::avg_exposure>("avgExposure"),
        json::field<&GalleryQualitySummary::avg_brightness>("avgBrightness"),
        json::field<&GalleryQualitySummary::avg_saturation>("avgSaturation"),
        json::field<&GalleryQualitySummary::avg_contrast>("avgContrast"),
        json::field<&GalleryQualitySummary::avg_warmth>("avgWarmth"),
        json::field<&GalleryQualitySummary::ambiance>("ambiance"),
        json::field<&GalleryQualitySummary::top_shots>("topShots"));
};

// The mood words of the four colour averages, joined by ", ": a brightness word, a warmth word,
// then at most one saturation word and one contrast word.
std::string gallery_ambiance(std::uint32_t brightness, std::uint32_t warmth, std::uint32_t saturation,
                             std::uint32_t contrast);

// Measures every picture of the folder's strict image listing, one at a time. Before picture i of n
// the sink receives {i, n, its file name}, after the last {n, n, ""}. The listing's failure is
// the summary's; a picture that cannot be read or decoded fails the whole summary with its path,
// " : " and why, since a report that left pictures out would describe another gallery.
std::expected<GalleryQualitySummary, std::string> gallery_quality_summary(
    const std::filesystem::path& folder, const std::function<void(const records::ProgressPayload&)>& progress);

// Inline Markdown text made inert: white space runs as one blank (none at the ends), control
// characters dropped, a backslash before every ASCII punctuation mark, so that a studio name or a
// file name can neither add markup, a link nor HTML to the document.
std::string escape_markdown_inline(std::string_view text);

// The Markdown document, beginning "# Rapport de galerie" and ending with a line break.
std::string render_gallery_report(const GalleryQualitySummary& summary, std::string_view studio_name,
                                  std::string_view contact);

struct WrittenGalleryReport {
    std::filesystem::path file;
    GalleryQualitySummary summary;
};

// Measures the gallery (without progress), makes sure the destination folder exists (created,
// every folder a plain one), and writes the document as a new verified file "rapport_galerie.md"
// or its first free numbered variant. Never replaces a file.
std::expected<WrittenGalleryReport, std::string> export_gallery_report_file(const std::filesystem::path& folder,
                                                                            const std::filesystem::path& dest_dir,
                                                                            std::string_view studio_name,
                                                                            std::string_view contact);

}  // namespace zv::imaging
