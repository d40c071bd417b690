/*
 * Measures every picture of a folder's image listing and folds the scores into one summary: banded
 * technical counts, integer averages, mood words and a short list of best pictures.
 * gallery_quality_summary drives a single pass. For each picture it reports progress, counts the
 * extension, decodes through one shared PixelMemory, adds the measures, hands the pixels back and
 * records a TopShot. finish_summary runs once after the pass. render_gallery_report turns the
 * finished summary into Markdown. export_gallery_report_file chains measuring, pinning the
 * destination, rendering and a unique-file write, stopping at the first failure.
 */
#include "imaging/gallery_report.hpp"

#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/measures.hpp"
#include "imaging/scores.hpp"
#include "platform/path_text.hpp"
#include "text/ascii.hpp"
#include "text/blank.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

// How many of the best-scored pictures the summary keeps. It is applied only in finish_summary,
// after the full list has been sorted.
constexpr std::size_t kTopShotCount = 8;

// Running totals over all analysed pictures. The colour sums grow only for pictures whose colour
// traits were measured, but finish_summary still divides them by total_analyzed.
struct MeasureSums {
    std::uint64_t technical = 0;
    std::uint64_t sharpness = 0;
    std::uint64_t exposure = 0;
    std::uint64_t brightness = 0;
    std::uint64_t saturation = 0;
    std::uint64_t contrast = 0;
    std::uint64_t warmth = 0;
};

// Returns the counter to bump. Any score above 100 fails every test and lands in faible, like
// 0-39: 89 goes to tres_bon, 101 to faible.
std::uint64_t& band_of(QualityBands& bands, std::uint32_t technical) {
    if (technical >= 90 && technical <= 100) return bands.excellent;
    if (technical >= 75 && technical <= 89) return bands.tres_bon;
    if (technical >= 60 && technical <= 74) return bands.correct;
    if (technical >= 40 && technical <= 59) return bands.a_verifier;
    return bands.faible;
}

// Integer division truncates, so a sum of 250 over 3 pictures gives 83. A count of zero gives 0,
// so an empty folder yields all-zero averages.
std::uint32_t average(std::uint64_t sum, std::uint64_t count) {
    return count == 0 ? 0 : static_cast<std::uint32_t>(sum / count);
}

// An extension that is not valid UTF-8 is counted under the empty key. Because the map orders keys
// by bytes, the report lists formats in that order.
void count_format(std::map<std::string, std::uint64_t>& by_format, const fs::path& picture) {
    const std::string extension = core::file_extension(picture.filename().native());
    ++by_format[text::is_valid_utf8(extension) ? text::upper_ascii(extension) : std::string()];
}

void add_measures(const RgbImage& picture, MeasureSums& sums, GalleryQualitySummary& summary, TopShot& shot) {
    const records::ImageScores scores = measure_technical_scores(picture);
    sums.technical += scores.technical;
    sums.sharpness += scores.sharpness;
    sums.exposure += scores.exposure;
    ++band_of(summary.bands, scores.technical);
    shot.technical = scores.technical;
    // Colour traits may be absent; the technical sums and the band were already counted whatever
    // happens here.
    if (const auto traits = measure_colour_traits(picture)) {
        sums.brightness += traits->brightness;
        sums.saturation += traits->saturation;
        sums.contrast += traits->contrast;
        sums.warmth += traits->warmth;
    }
}

// Must run after the last picture, because it reads the final total_analyzed and sorts the
// complete top_shots list.
void finish_summary(GalleryQualitySummary& summary, const MeasureSums& sums) {
    const std::uint64_t n = summary.total_analyzed;
    summary.avg_technical = average(sums.technical, n);
    summary.avg_sharpness = average(sums.sharpness, n);
    summary.avg_exposure = average(sums.exposure, n);
    summary.avg_brightness = average(sums.brightness, n);
    summary.avg_saturation = average(sums.saturation, n);
    summary.avg_contrast = average(sums.contrast, n);
    summary.avg_warmth = average(sums.warmth, n);
    // The mood words are chosen from the truncated integer averages, so the thresholds in
    // gallery_ambiance compare whole numbers.
    summary.ambiance =
        gallery_ambiance(summary.avg_brightness, summary.avg_warmth, summary.avg_saturation, summary.avg_contrast);
    // Sorts by technical score, best first. The stable sort keeps listing order among equal
    // scores, so ties past the eighth place drop the later-listed pictures.
    std::ranges::stable_sort(summary.top_shots, std::greater<>{}, &TopShot::technical);
    if (summary.top_shots.size() > kTopShotCount) {
        summary.top_shots.resize(kTopShotCount);
    }
}

// Step 1 of the escaping: the pieces between white space runs, joined by one blank.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool blank_pending = false;
    text::for_each_code_point(text, [&](char32_t c) {
        if (text::is_white_space(c)) {
            // The flag is raised only once something has been written, so leading white space
            // vanishes. A trailing run raises it with nothing after it, so no blank is added: "  a
            // \t b  " becomes "a b".
            blank_pending = !out.empty();
            return;
        }
        if (blank_pending) {
            out.push_back(' ');
            blank_pending = false;
        }
        text::append_utf8(out, c);
    });
    return out;
}

// C0 controls, DEL and the C1 range 0x80-0x9F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Every printable ASCII character from 33 to 126 except digits (48-57), capitals (65-90) and small
// letters (97-122).
bool is_ascii_punctuation(char32_t c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

void add_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

std::string count_text(std::uint64_t n) { return std::to_string(n); }

}  // namespace

// Brightness 38 reads "sombre et intimiste", 39-64 "équilibrée" and 65 or more "lumineuse". Warmth
// below 43 is "froide", 43-57 "neutre" and 58 or more "chaleureuse". Saturation from 26 to 54 adds
// no word. For example, (50, 60, 20, 70) gives "équilibrée, chaleureuse, désaturée, contrastée".
std::string gallery_ambiance(std::uint32_t brightness, std::uint32_t warmth, std::uint32_t saturation,
                             std::uint32_t contrast) {
    std::string words = brightness < 39 ? "sombre et intimiste" : brightness <= 64 ? "équilibrée" : "lumineuse";
    words += warmth < 43 ? ", froide" : warmth <= 57 ? ", neutre" : ", chaleureuse";
    if (saturation <= 25) {
        words += ", désaturée";
    } else if (saturation >= 55) {
        words += ", colorée";
    }
    if (contrast >= 65) {
        words += ", contrastée";
    }
    return words;
}

std::expected<GalleryQualitySummary, std::string> gallery_quality_summary(
    const fs::path& folder, const std::function<void(const records::ProgressPayload&)>& progress) {
    const std::vector<fs::path> pictures = ZV_TRY(collect_folder_images(folder));
    const std::uint64_t total = pictures.size();
    GalleryQualitySummary summary;
    MeasureSums sums;
    // One PixelMemory serves the whole pass; each read_picture_file call receives it, and each
    // picture's pixels are handed back to it.
    PixelMemory memory;
    for (const fs::path& picture : pictures) {
        TopShot shot{platform::display_path(picture), text::lossy_utf8(picture.filename().native()), 0};
        // At this point total_analyzed equals the index of the current picture, so the sink sees 0
        // for the first one.
        progress(records::ProgressPayload{summary.total_analyzed, total, shot.file_name});
        // The format is counted before decoding. A decode failure then discards the whole summary,
        // so that count never reaches the caller.
        count_format(summary.by_format, picture);
        auto decoded = read_picture_file(picture, memory);
        if (!decoded) {
            return std::unexpected(shot.path + " : " + decoded.error());
        }
        add_measures(*decoded, sums, summary, shot);
        // This must follow add_measures, which reads these pixels; after the move the buffer is no
        // longer the picture's.
        memory.give_back(std::move(decoded->rgb));
        summary.top_shots.push_back(std::move(shot));
        ++summary.total_analyzed;
    }
    progress(records::ProgressPayload{total, total, std::string()});
    finish_summary(summary, sums);
    return summary;
}

// Collapsing runs first; the control characters left over are then dropped and punctuation
// escaped. For example, "Studio *Lumière*" becomes "Studio \*Lumière\*".
std::string escape_markdown_inline(std::string_view text) {
    std::string out;
    text::for_each_code_point(collapse_white_space(text), [&out](char32_t c) {
        if (is_control(c)) {
            return;
        }
        if (is_ascii_punctuation(c)) {
            out.push_back('\\');
        }
        text::append_utf8(out, c);
    });
    return out;
}

std::string render_gallery_report(const GalleryQualitySummary& summary, std::string_view studio_name,
                                  std::string_view contact) {
    std::string out;
    add_line(out, "# Rapport de galerie");
    add_line(out, "");
    // The studio and contact lines appear only when their text is not blank; the sections below
    // always appear in this fixed order.
    if (!text::is_blank(studio_name)) {
        add_line(out, "Studio : " + escape_markdown_inline(studio_name));
        add_line(out, "");
    }
    if (!text::is_blank(contact)) {
        add_line(out, "Contact : " + escape_markdown_inline(contact));
        add_line(out, "");
    }
    add_line(out, "Photos analysées : **" + count_text(summary.total_analyzed) + "**");
    add_line(out, "");
    add_line(out, "## Formats");
    add_line(out, "");
    // Formats are listed in the map's byte order, and an extension that was not valid UTF-8 shows
    // as an empty name.
    for (const auto& [format, count] : summary.by_format) {
        add_line(out, "- " + format + " : " + count_text(count));
    }
    add_line(out, "");
    add_line(out, "## Qualité technique");
    add_line(out, "");
    add_line(out, "Score technique moyen : **" + count_text(summary.avg_technical) + "/100**");
    add_line(out, "");
    add_line(out, "- Excellent (90-100) : " + count_text(summary.bands.excellent));
    add_line(out, "- Très bon (75-89) : " + count_text(summary.bands.tres_bon));
    add_line(out, "- Correct (60-74) : " + count_text(summary.bands.correct));
    add_line(out, "- À vérifier (40-59) : " + count_text(summary.bands.a_verifier));
    add_line(out, "- Faible (0-39) : " + count_text(summary.bands.faible));
    add_line(out, "");
    add_line(out, "## Ambiance");
    add_line(out, "");
    add_line(out, "Galerie " + summary.ambiance + ".");
    add_line(out, "");
    add_line(out, "- Luminosité : " + count_text(summary.avg_brightness) + " · Chaleur : " +
                      count_text(summary.avg_warmth) + " · Saturation : " + count_text(summary.avg_saturation) +
                      " · Contraste : " + count_text(summary.avg_contrast));
    add_line(out, "");
    add_line(out, "## Moments forts (mieux notés)");
    add_line(out, "");
    // At most kTopShotCount lines, already sorted best first by finish_summary.
    for (const TopShot& shot : summary.top_shots) {
        add_line(out, "- " + escape_markdown_inline(shot.file_name) + " (" + count_text(shot.technical) + "/100)");
    }
    add_line(out, "");
    add_line(out, "---");
    add_line(out, "");
    add_line(out,
             "_Rapport basé sur des mesures techniques et colorimétriques. La classification émotionnelle des scènes "
             "nécessite une analyse IA (évolution future)._");
    return out;
}

std::expected<WrittenGalleryReport, std::string> export_gallery_report_file(const fs::path& folder,
                                                                            const fs::path& dest_dir,
                                                                            std::string_view studio_name,
                                                                            std::string_view contact) {
    // Measuring comes before pinning, so a gallery that fails to measure leaves the destination
    // untouched.
    GalleryQualitySummary summary = ZV_TRY(gallery_quality_summary(folder, [](const records::ProgressPayload&) {}));
    const core::OutputRoot dest = ZV_TRY(core::OutputRoot::pin(dest_dir, true));
    const std::string document = render_gallery_report(summary, studio_name, contact);
    auto written = ZV_TRY(core::write_unique_file(dest, dest_dir / kGalleryReportFileName, document));
    return WrittenGalleryReport{std::move(written), std::move(summary)};
}

}  // namespace zv::imaging
