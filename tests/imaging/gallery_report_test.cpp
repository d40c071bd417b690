/*
 * Covers the gallery report. gallery_quality_summary measures every picture of a folder, counts
 * formats and quality bands, ranks the top shots and reports progress through a callback.
 * render_gallery_report turns that summary into Markdown, with gallery_ambiance supplying the
 * colour words and escape_markdown_inline guarding the studio and contact text.
 * export_gallery_report_file chains both and writes a new file, and failures come back as plain
 * text.
 */
#include "imaging/gallery_report.hpp"

#include "imaging/delivery_fixtures.hpp"
#include "imaging/measures.hpp"
#include "json/record.hpp"
#include "support/temp_dir.hpp"
#include "support/tree.hpp"

#include <gtest/gtest.h>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;

// Progress callback for tests that do not look at progress.
void no_progress(const records::ProgressPayload&) {}

TEST(GalleryAmbiance, WordsFollowTheColourAveragesAtTheirBounds) {
    struct Case {
        std::uint32_t brightness, warmth, saturation, contrast;
        std::string_view words;
    };
    // Each pair of rows straddles a bound. Brightness below 39 reads dark, 39 to 64 balanced and
    // from 65 bright, and warmth up to 42 reads cold, 43 to 57 neutral and from 58 warm.
    // Saturation up to 25 adds "désaturée" and from 55 "colorée", and contrast from 65 adds
    // "contrastée". Values in between add no word.
    const Case cases[] = {
        {0, 0, 0, 0, "sombre et intimiste, froide, désaturée"},
        {38, 42, 26, 64, "sombre et intimiste, froide"},
        {39, 43, 25, 65, "équilibrée, neutre, désaturée, contrastée"},
        {64, 57, 54, 0, "équilibrée, neutre"},
        {65, 58, 55, 100, "lumineuse, chaleureuse, colorée, contrastée"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gallery_ambiance(c.brightness, c.warmth, c.saturation, c.contrast), c.words) << c.words;
    }
}

TEST(EscapeMarkdownInline, LeavesNoMarkupLinkOrHtmlInTheText) {
    struct Case {
        std::string_view text;
        std::string_view escaped;
    };
    // Every markup, link or HTML character gets a backslash, runs of spaces, tabs and newlines
    // become one trimmed space, and control bytes are removed. The literals are split so "\x01"
    // and "\x7F" do not swallow the following b and c as hex digits.
    const Case cases[] = {
        {"IMG_0001.jpg", "IMG\\_0001\\.jpg"},
        {"studio@exemple.fr", "studio\\@exemple\\.fr"},
        {"  Studio \t\n Lumière  ", "Studio Lumière"},
        {"<script>alert(1)</script>", "\\<script\\>alert\\(1\\)\\<\\/script\\>"},
        {"[clic](javascript:x) **gras** # titre", "\\[clic\\]\\(javascript\\:x\\) \\*\\*gras\\*\\* \\# titre"},
        {"a\x01"
         "b\x7F"
         "c",
         "abc"},
        {"ligne\n# Faux titre", "ligne \\# Faux titre"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_markdown_inline(c.text), c.escaped) << c.text;
    }
}

TEST(GalleryQualitySummary, AnEmptyGalleryStillGivesEveryHeading) {
    const TempDir dir;
    fs::create_directory(dir / "g");
    std::vector<records::ProgressPayload> progress;
    const auto summary =
        gallery_quality_summary(dir / "g", [&progress](const records::ProgressPayload& p) { progress.push_back(p); });
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->total_analyzed, 0U);
    EXPECT_TRUE(summary->by_format.empty());
    // With no pictures all averages are zero, which gives the darkest, coldest and least saturated
    // wording.
    EXPECT_EQ(summary->ambiance, "sombre et intimiste, froide, désaturée");
    // Progress is reported once, as a final 0 of 0 with no file name.
    EXPECT_EQ(progress, (std::vector<records::ProgressPayload>{{0, 0, ""}}));
    // A studio of only spaces and an empty contact produce no Studio or Contact line, while every
    // heading and an empty list under each section remain.
    EXPECT_EQ(render_gallery_report(*summary, "   ", ""),
              "# Rapport de galerie\n\nPhotos analysées : **0**\n\n## Formats\n\n\n## Qualité technique\n\n"
              "Score technique moyen : **0/100**\n\n- Excellent (90-100) : 0\n- Très bon (75-89) : 0\n"
              "- Correct (60-74) : 0\n- À vérifier (40-59) : 0\n- Faible (0-39) : 0\n\n## Ambiance\n\n"
              "Galerie sombre et intimiste, froide, désaturée.\n\n"
              "- Luminosité : 0 · Chaleur : 0 · Saturation : 0 · Contraste : 0\n\n"
              "## Moments forts (mieux notés)\n\n\n---\n\n"
              "_Rapport basé sur des mesures techniques et colorimétriques. La classification émotionnelle des "
              "scènes nécessite une analyse IA (évolution future)._\n");
}

TEST(GalleryQualitySummary, MeasuresEachPictureAndRanksTheBestStably) {
    const TempDir dir;
    const std::string sharp = test::camera_jpeg(1200, 800);
    const std::string flat = test::as_string(test::make_jpeg(test::solid_picture(64, 64, 20, 20, 20)));
    dir.write("g/a_flat.jpg", flat);
    dir.write("g/b_sharp.JPG", sharp);
    dir.write("g/c_sharp.jpeg", sharp);
    dir.write("g/d.png", test::as_string(test::make_png(test::solid_picture(64, 64, 20, 20, 20))));
    // A text file is not a picture and is left out of every count.
    dir.write("g/notes.txt", "ignoré");
    std::vector<records::ProgressPayload> progress;
    const auto summary =
        gallery_quality_summary(dir / "g", [&progress](const records::ProgressPayload& p) { progress.push_back(p); });
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->total_analyzed, 4U);
    // Format keys are the upper-cased extension as written, so .jpg and .JPG both count as JPG
    // while .jpeg stays JPEG. The JSON record writes them under "byFormat" in the map's key order.
    EXPECT_EQ(summary->by_format, (std::map<std::string, std::uint64_t>{{"JPEG", 1}, {"JPG", 2}, {"PNG", 1}}));
    EXPECT_NE(json::write_record(*summary).find(R"("byFormat":{"JPEG":1,"JPG":2,"PNG":1})"), std::string::npos);
    ASSERT_EQ(summary->top_shots.size(), 4U);
    // b_sharp and c_sharp hold identical bytes and therefore equal scores, so their order follows
    // the walk and shows that ties keep a stable order.
    EXPECT_EQ(summary->top_shots[0].file_name, "b_sharp.JPG");
    EXPECT_EQ(summary->top_shots[1].file_name, "c_sharp.jpeg");
    EXPECT_GE(summary->top_shots[1].technical, summary->top_shots[2].technical);
    const QualityBands& bands = summary->bands;
    // Each analysed picture falls into exactly one quality band.
    EXPECT_EQ(bands.excellent + bands.tres_bon + bands.correct + bands.a_verifier + bands.faible, 4U);
    // The first report comes before any picture is done and names the first file, and the last
    // gives 4 of 4 with an empty name.
    EXPECT_EQ(progress.front(), (records::ProgressPayload{0, 4, "a_flat.jpg"}));
    EXPECT_EQ(progress.back(), (records::ProgressPayload{4, 4, ""}));

    const std::string document = render_gallery_report(*summary, "Studio *Lumière*", "contact@lumiere.fr");
    // Studio and contact are escaped as escape_markdown_inline does, so the asterisks and the at
    // sign cannot become emphasis or a mail link.
    EXPECT_NE(document.find("\nStudio : Studio \\*Lumière\\*\n\nContact : contact\\@lumiere\\.fr\n"),
              std::string::npos);
    EXPECT_NE(document.find("\n- JPEG : 1\n- JPG : 2\n- PNG : 1\n"), std::string::npos);
    EXPECT_NE(document.find("\n- b\\_sharp\\.JPG ("), std::string::npos);
}

TEST(GalleryQualitySummary, OnePictureThatCannotBeDecodedFailsTheWholeReport) {
    const TempDir dir;
    dir.write("g/a.jpg", test::camera_jpeg(64, 64));
    dir.write("g/b.jpg", test::oversized_jpeg());
    const auto summary = gallery_quality_summary(dir / "g", no_progress);
    ASSERT_FALSE(summary);
    // The error is the offending path, " : ", then the decoder's reason, and no partial summary is
    // returned.
    EXPECT_EQ(summary.error(), (dir / "g/b.jpg").string() + " : Média non qualifié : budget de 32 mégapixels dépassé");
}

TEST(ExportGalleryReportFile, WritesANewDocumentEachTimeAndNeverThroughALink) {
    const TempDir dir;
    dir.write("g/a.jpg", test::camera_jpeg(64, 64));
    // The nested output folder does not exist beforehand and is created by the export.
    const auto first = export_gallery_report_file(dir / "g", dir / "rapports/2024", "<b>Studio</b>", "");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->file, dir / "rapports/2024/rapport_galerie.md");
    const std::string document = zv::test::read_file(first->file);
    // HTML in the studio name is escaped, not passed through.
    EXPECT_TRUE(
        document.starts_with("# Rapport de galerie\n\nStudio : \\<b\\>Studio\\<\\/b\\>\n\nPhotos analysées : **1**"))
        << document;
    EXPECT_EQ(first->summary.total_analyzed, 1U);
    const auto second = export_gallery_report_file(dir / "g", dir / "rapports/2024", "", "");
    ASSERT_TRUE(second) << second.error();
    // The first report is not overwritten: the second export takes the name with "_1" and the
    // first file keeps its content.
    EXPECT_EQ(second->file, dir / "rapports/2024/rapport_galerie_1.md");
    EXPECT_EQ(zv::test::read_file(first->file), document);

    fs::create_directory(dir / "ailleurs");
    fs::create_directory_symlink(dir / "ailleurs", dir / "lien");
    const auto linked = export_gallery_report_file(dir / "g", dir / "lien", "", "");
    ASSERT_FALSE(linked);
    // An output folder reached through a directory link is refused, and the link's target stays
    // empty, so nothing was written through it.
    EXPECT_TRUE(linked.error().starts_with("Répertoire ou jonction refusé : ")) << linked.error();
    EXPECT_TRUE(fs::is_empty(dir / "ailleurs"));
}

}  // namespace
}  // namespace zv::imaging
