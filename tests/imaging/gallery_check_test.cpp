/*
 * Checks verify_gallery_folder, which returns totals, per-file issues and a score with a ready
 * flag. Each issue carries a code, a severity and a message. The whole check fails instead when
 * the folder cannot be fully inventoried or holds special files. Fixtures supply decodable camera
 * JPEGs of chosen sizes, non-pictures and pictures over the decode budget, so each rule can be
 * triggered on its own.
 */
#include "imaging/gallery_check.hpp"

#include "imaging/delivery_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;

// Turns a failed check into an exception, which GoogleTest reports as a test failure carrying the
// error text, so tests can read the summary directly.
GalleryCheckSummary verified(const fs::path& folder) {
    auto summary = verify_gallery_folder(folder.string());
    if (!summary) {
        throw std::runtime_error(platform::error_text(summary.error()));
    }
    return std::move(*summary);
}

// Keeps one file's issues in the order the summary lists them, matching on the exact path string,
// so the expected order of codes can be checked.
std::vector<std::string> codes_of(const GalleryCheckSummary& summary, const fs::path& file) {
    std::vector<std::string> codes;
    for (const GalleryIssue& issue : summary.issues) {
        if (issue.file == file.string()) {
            codes.push_back(issue.code);
        }
    }
    return codes;
}

TEST(VerifyGalleryFolder, ACleanGalleryIsReady) {
    const TempDir dir;
    dir.write("g/IMG_0001.jpg", test::camera_jpeg(1000, 10));
    // Hyphens, underscores and an upper-case extension pass the name check, and a 1000 × 10
    // picture is not flagged for resolution.
    dir.write("g/Photo-01_final-b.JPG", test::camera_jpeg(1200, 800));
    const GalleryCheckSummary summary = verified(dir / "g");
    EXPECT_EQ(summary.total_files, 2U);
    EXPECT_EQ(summary.total_bytes,
              fs::file_size(dir / "g/IMG_0001.jpg") + fs::file_size(dir / "g/Photo-01_final-b.JPG"));
    EXPECT_TRUE(summary.issues.empty());
    EXPECT_EQ(summary.clean_files, 2U);
    // With no issue the score stays at 100 and every file counts as clean.
    EXPECT_EQ(summary.score, 100U);
    EXPECT_TRUE(summary.ready);
}

TEST(VerifyGalleryFolder, EachFileGetsItsIssuesInTheOrderFormatNameWeightIntegrity) {
    const TempDir dir;
    dir.write("g/photo mariage.jpg", test::camera_jpeg(999, 999));
    dir.write("g/a.tif", test::as_string(test::make_tiff(
                             {.width = 1000, .height = 2, .samples = std::vector<std::uint16_t>(6000, 128)})));
    dir.write("g/b.heic", "heic");
    dir.write("g/c.mp4", "video");
    dir.write("g/d.webp", "webp");
    dir.write("g/sans_extension", "x");
    dir.write("g/e.jpg", test::kNotAPicture);
    dir.write("g/f.jpg", test::oversized_jpeg());
    const GalleryCheckSummary summary = verified(dir / "g");
    using Codes = std::vector<std::string>;
    // The TIFF gets only the format warning, and its 1000 × 2 size is not flagged for resolution.
    // The heic, mp4, webp and extensionless files are reported as unqualified. e.jpg is not a
    // picture and f.jpg exceeds the decode budget, so both are marked corrupt.
    EXPECT_EQ(codes_of(summary, dir / "g/photo mariage.jpg"), (Codes{"nom_a_nettoyer", "resolution_faible"}));
    EXPECT_EQ(codes_of(summary, dir / "g/a.tif"), (Codes{"format_non_recommande"}));
    EXPECT_EQ(codes_of(summary, dir / "g/b.heic"), (Codes{"format_non_recommande", "integrite_non_qualifiee"}));
    EXPECT_EQ(codes_of(summary, dir / "g/c.mp4"), (Codes{"integrite_non_qualifiee"}));
    EXPECT_EQ(codes_of(summary, dir / "g/d.webp"), (Codes{"integrite_non_qualifiee"}));
    EXPECT_EQ(codes_of(summary, dir / "g/sans_extension"), (Codes{"format_non_recommande", "integrite_non_qualifiee"}));
    EXPECT_EQ(codes_of(summary, dir / "g/e.jpg"), (Codes{"image_corrompue"}));
    EXPECT_EQ(codes_of(summary, dir / "g/f.jpg"), (Codes{"image_corrompue"}));
    for (const GalleryIssue& issue : summary.issues) {
        if (issue.file == (dir / "g/sans_extension").string()) {
            // With no extension, the message shows a bare "." where other messages name the
            // extension.
            EXPECT_TRUE(issue.message.starts_with("Format . non") || issue.message.starts_with("Intégrité . non"))
                << issue.message;
        }
        if (issue.file == (dir / "g/f.jpg").string()) {
            EXPECT_EQ(issue.message, "Intégrité non validée : Média non qualifié : budget de 32 mégapixels dépassé");
            EXPECT_EQ(issue.severity, "error");
        }
        if (issue.code == "resolution_faible") {
            EXPECT_EQ(issue.message, "Résolution faible (999×999)");
        }
    }
    // Two errors (e.jpg, f.jpg) and nine warnings give 100 − 9 × 2 − 2 × 8 = 66. The spaced name,
    // b.heic and sans_extension give two warnings each, and a.tif, c.mp4 and d.webp one each.
    EXPECT_EQ(summary.errors, 2U);
    EXPECT_EQ(summary.warnings, 9U);
    EXPECT_EQ(summary.unqualified_files, 4U);
    EXPECT_EQ(summary.clean_files, 0U);
    EXPECT_EQ(summary.score, 100U - 18U - 16U);
    EXPECT_FALSE(summary.ready);
}

TEST(VerifyGalleryFolder, WeightsAreHeavyOnlyPastTheirLimit) {
    const TempDir dir;
    const std::string jpeg = test::camera_jpeg(1000, 1000);
    std::string limit = jpeg;
    limit.resize(15 * 1'048'576, '\0');  // trailing bytes after the end of the picture
    dir.write("g/limite.jpg", limit);
    // 15 × 1,048,576 = 15,728,640 bytes is exactly at the limit and not heavy, while one byte more
    // is over it yet still shows as "15 Mio". The padding does not trip the integrity check, since
    // only one issue results.
    dir.write("g/lourde.jpg", limit + '\0');
    const GalleryCheckSummary summary = verified(dir / "g");
    ASSERT_EQ(summary.issues.size(), 1U);
    EXPECT_EQ(summary.issues[0].file, (dir / "g/lourde.jpg").string());
    EXPECT_EQ(summary.issues[0].message, "Image lourde (15 Mio) pour une galerie web");
    EXPECT_EQ(summary.clean_files, 1U);
}

TEST(VerifyGalleryFolder, AnEmptyFolderIsAnErrorAndLinksOrPipesFailTheWholeCheck) {
    const TempDir dir;
    fs::create_directory(dir / "vide");
    const GalleryCheckSummary empty = verified(dir / "vide");
    ASSERT_EQ(empty.issues.size(), 1U);
    EXPECT_EQ(empty.issues[0],
              (GalleryIssue{(dir / "vide").string(), "error", "dossier_vide", "Le dossier galerie est vide"}));
    // The empty folder gives a single error issue against the folder path itself, so the score is
    // 100 − 8 = 92.
    EXPECT_EQ(empty.score, 92U);
    EXPECT_FALSE(empty.ready);

    dir.write("g/a.jpg", test::camera_jpeg(1000, 1000));
    // mkfifo creates a named pipe with a picture extension. The whole call then fails with its own
    // message instead of adding an issue.
    ASSERT_EQ(mkfifo((dir / "g/tube.jpg").c_str(), 0600), 0);
    const auto with_pipe = verify_gallery_folder((dir / "g").string());
    ASSERT_FALSE(with_pipe);
    EXPECT_EQ(platform::error_text(with_pipe.error()), "Fichier spécial ou lien refusé");

    fs::remove(dir / "g/tube.jpg");
    fs::create_symlink(dir / "g/a.jpg", dir / "g/lien.jpg");
    const auto with_link = verify_gallery_folder((dir / "g").string());
    ASSERT_FALSE(with_link);
    // A link is refused by the strict inventory, so the error carries the inventory prefix rather
    // than the special-file text.
    EXPECT_TRUE(platform::error_text(with_link.error()).starts_with("Inventaire incomplet : "));
}

TEST(VerifyGalleryFolder, TheScoreFallsByTwoPerWarningAndEightPerErrorDownToZero) {
    const TempDir dir;
    for (int i = 0; i < 13; ++i) {
        // Each one-byte .webp file yields exactly one warning, integrite_non_qualifiee, so the
        // file count sets the warning count.
        dir.write("g/v" + std::to_string(i) + ".webp", "w");
    }
    const GalleryCheckSummary thirteen = verified(dir / "g");
    EXPECT_EQ(thirteen.warnings, 13U);
    // 100 − 13 × 2 = 74.
    EXPECT_EQ(thirteen.score, 74U);
    for (int i = 13; i < 50; ++i) {
        dir.write("g/v" + std::to_string(i) + ".webp", "w");
    }
    // Fifty warnings take exactly 100 points, bringing the score to 0.
    EXPECT_EQ(verified(dir / "g").score, 0U);
}

}  // namespace
}  // namespace zv::imaging
