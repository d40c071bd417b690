/*
 * Tests the delivery-folder check. collect_delivery_files turns paths into upper-case keys
 * relative to the folder, match_delivery_item decides which requirement of a preset a file serves,
 * and check_delivery_folder walks a folder on disk into a DeliveryReport of items, a conformity
 * word and the labels of missing required items. Fixtures write camera-like JPEGs, raw bytes,
 * links and pipes into a temporary directory. A photo contract is given as a minimum size or left
 * out.
 */
#include "imaging/delivery_check.hpp"

#include "imaging/delivery_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;
using Texts = std::vector<std::string>;

// Linear search by key. Throwing when no item has the key makes a missing item fail the test
// instead of being read from nothing.
const DeliveryItem& item(const DeliveryReport& report, std::string_view key) {
    for (const DeliveryItem& candidate : report.items) {
        if (candidate.key == key) {
            return candidate;
        }
    }
    throw std::logic_error("no item " + std::string(key));
}

// Unwraps the expected report and rethrows the refusal text, so a test that needs a report stops
// with the reason.
DeliveryReport checked(const fs::path& folder, std::string_view preset,
                       std::optional<records::PhotoRequirements> wanted = std::nullopt) {
    auto report = check_delivery_folder(folder.string(), preset, wanted);
    if (!report) {
        throw std::runtime_error(report.error());
    }
    return std::move(*report);
}

// A path outside the folder keeps its full absolute form as its key. Upper-casing touches ASCII
// letters only, so "été" becomes "éTé".
TEST(DeliveryFiles, KeysArePathsUnderTheFolderInUpperCase) {
    const auto files = collect_delivery_files("/livraison/", {"/livraison/Photos_Web/img.jpg", "/ailleurs/été.mp4"});
    EXPECT_EQ(files[0].key, "PHOTOS_WEB/IMG.JPG");
    EXPECT_EQ(files[1].key, "/AILLEURS/éTé.MP4");
    // Both slash kinds split. Empty pieces are kept, so "/A//B" gives four pieces: one before the
    // root slash and one between the double slash.
    EXPECT_EQ(collect_split_pieces("PHOTOS_WEB\\IMG.JPG"), (std::vector<std::string_view>{"PHOTOS_WEB", "IMG.JPG"}));
    EXPECT_EQ(collect_split_pieces("/A//B"), (std::vector<std::string_view>{"", "A", "", "B"}));
    EXPECT_EQ(collect_split_pieces("A"), (std::vector<std::string_view>{"A"}));
}

// Folder names must match whole. PHOTOS_HD_2024 serves neither photo requirement, WEB/HD counts
// only as web, and a name that is only an extension is no photo. One .mp4 under films serves three
// requirements at once.
TEST(MatchDeliveryItem, FoldersDecideBetweenHdAndWebAndWordsDecideTheRest) {
    const auto& full = delivery_presets()[0].requirements;
    struct Case {
        std::string_view relative;
        std::string_view requirement;
        bool expected;
    };
    const Case cases[] = {
        {"HD/a.jpg", "photos_hd", true},
        {"WEB/HD/a.jpg", "photos_hd", false},
        {"WEB/HD/a.jpg", "photos_web", true},
        {"PHOTOS_HD_2024/a.jpg", "photos_hd", false},
        {"PHOTOS_HD_2024/a.jpg", "photos_web", false},
        {"hd/a.CR2", "photos_hd", true},
        {"web/a.png", "photos_web", true},
        {"films/mon_teaser.mp4", "videos", true},
        {"films/mon_teaser.mp4", "teaser", true},
        {"films/mon_teaser.mp4", "film_long", true},
        {"films/mon_teaser.mkv", "videos", false},
        {"HD/.jpg", "photos_hd", false},
        {"Bon-de-livraison.pdf", "delivery_note", true},
        {"couverture.webp", "gallery_thumb", true},
    };
    for (const Case& c : cases) {
        // The projection finds the requirement by key. Every key in the table must exist in the
        // first preset, since the result is dereferenced unchecked.
        const auto requirement = std::ranges::find(full, c.requirement, &DeliveryRequirement::key);
        const auto files = collect_delivery_files("/l", {fs::path("/l") / c.relative});
        EXPECT_EQ(match_delivery_item(*requirement, files[0]), c.expected) << c.relative << " " << c.requirement;
    }
    // web/a.png, which the first preset's photos_web accepts, is refused by the second preset's
    // requirement at index 1, so a requirement's rules belong to its preset.
    const auto& photos_only = delivery_presets()[1].requirements;
    EXPECT_FALSE(match_delivery_item(photos_only[1], collect_delivery_files("/l", {"/l/web/a.png"})[0]));
    EXPECT_FALSE(match_delivery_item(photos_only[2], collect_delivery_files("/l", {"/l/thumb.jpg"})[0]));
}

// Both PHOTOS_HD and HD feed photos_hd, giving a count of 2. Against 300×200 both pictures pass,
// and only the missing web item makes the delivery partial.
TEST(CheckDeliveryFolder, QualifiesHdPhotosAgainstTheContractSize) {
    const TempDir dir;
    dir.write("livraison/PHOTOS_HD/a.jpg", test::camera_jpeg(600, 400));
    dir.write("livraison/HD/portrait.jpg", test::camera_jpeg(250, 400));
    const DeliveryReport report = checked(dir / "livraison", "photos_only", records::PhotoRequirements{300, 200});
    EXPECT_EQ(report.preset, "photos_only");
    EXPECT_EQ(report.root, (dir / "livraison").string());
    EXPECT_EQ(
        item(report, "photos_hd"),
        (DeliveryItem{"photos_hd", "Photos HD", "present", true, 2, "qualified",
                      "Toutes les images détectées sont décodées et satisfont les critères explicites applicables"}));
    EXPECT_EQ(item(report, "photos_web"), (DeliveryItem{"photos_web", "Photos Web", "missing", true, 0, "not_checked",
                                                        "Aucun fichier correspondant"}));
    EXPECT_EQ(item(report, "gallery_thumb").status, "missing");
    EXPECT_EQ(report.conformity, "partiel");
    EXPECT_EQ(report.missing_required, Texts{"Photos Web"});

    // At 450×200 the 250-wide portrait fails. The message names that file with both sizes, and an
    // unqualified item joins the missing list beside the absent one.
    const DeliveryReport strict = checked(dir / "livraison", "photos_only", records::PhotoRequirements{450, 200});
    EXPECT_EQ(item(strict, "photos_hd").status, "unqualified");
    EXPECT_EQ(item(strict, "photos_hd").qualification_message,
              (dir / "livraison/HD/portrait.jpg").string() + " : 250×400, contrat minimum 450×200");
    EXPECT_EQ(strict.conformity, "non_conforme");
    EXPECT_EQ(strict.missing_required, (Texts{"Photos HD", "Photos Web"}));
}

// One bad file is enough to leave its item unqualified, even beside a good one, and the message
// names that file.
TEST(CheckDeliveryFolder, PicturesThatCannotBeDecodedLeaveTheirItemUnqualified) {
    const TempDir dir;
    dir.write("l/HD/a.jpg", test::camera_jpeg(64, 64));
    dir.write("l/HD/b.CR2", "raw");
    dir.write("l/WEB/a.jpg", test::oversized_jpeg());
    dir.write("l/WEB/b.jpg", test::camera_jpeg(64, 64));
    dir.write("l/couverture.jpg", test::camera_jpeg(64, 64));
    const DeliveryReport report = checked(dir / "l", "photos_only", records::PhotoRequirements{10, 10});
    EXPECT_EQ(item(report, "photos_hd").status, "unqualified");
    EXPECT_EQ(item(report, "photos_hd").qualification_message,
              (dir / "l/HD/b.CR2").string() + " : Format non qualifié : seuls JPEG, PNG et TIFF sont décodés");
    // The oversized fixture announces 8001 × 4000 = 32,004,000 pixels, which the report gives as
    // past the 32-megapixel budget. It still counts as found, hence 2.
    EXPECT_EQ(item(report, "photos_web").qualification_message,
              (dir / "l/WEB/a.jpg").string() + " : Média non qualifié : budget de 32 mégapixels dépassé");
    EXPECT_EQ(item(report, "photos_web").found_count, 2U);
    EXPECT_EQ(item(report, "gallery_thumb").status, "present");
    EXPECT_EQ(report.conformity, "non_conforme");
}

// Videos and documents are only detected: videos stay unqualified, so their labels stay in
// missing_required even when found. album_pdf is absent yet not listed as missing.
TEST(CheckDeliveryFolder, AWeddingIsNeverConformingSinceVideosAreNotQualified) {
    const TempDir dir;
    dir.write("l/HD/a.jpg", test::camera_jpeg(64, 64));
    dir.write("l/WEB/a.jpg", test::camera_jpeg(64, 64));
    dir.write("l/films/teaser.mp4", "v");
    dir.write("l/films/film_long.mov", "v");
    dir.write("l/LISEZ-MOI.txt", "t");
    const DeliveryReport report = checked(dir / "l", "wedding_full", records::PhotoRequirements{64, 64});
    EXPECT_EQ(item(report, "videos").found_count, 2U);
    EXPECT_EQ(item(report, "videos").status, "unqualified");
    EXPECT_EQ(item(report, "teaser").qualification_message, "Présence détectée ; intégrité vidéo non qualifiée");
    EXPECT_EQ(item(report, "readme").qualification_message, "Présence uniquement ; contenu du document non vérifié");
    EXPECT_EQ(item(report, "album_pdf").status, "missing");
    EXPECT_EQ(report.conformity, "partiel");
    EXPECT_EQ(report.missing_required, (Texts{"Vidéos", "Teaser", "Film long"}));

    // With no contract, photos cannot be qualified, so photos_hd is unqualified although its files
    // decode.
    const DeliveryReport without_contract = checked(dir / "l", "wedding_full");
    EXPECT_EQ(item(without_contract, "photos_hd").status, "unqualified");
    EXPECT_EQ(without_contract.photo_requirements, std::nullopt);

    fs::create_directory(dir / "vide");
    const DeliveryReport empty = checked(dir / "vide", "photos_only");
    EXPECT_EQ(empty.conformity, "non_conforme");
    EXPECT_EQ(empty.missing_required, (Texts{"Photos HD", "Photos Web"}));
}

// None of these folders exists, yet each refusal comes from the arguments. A {600, 800} contract
// is refused even with an unknown preset, so the contract is judged before the preset name. Preset
// names are case-sensitive, and an empty name is unknown.
TEST(CheckDeliveryFolder, RefusalsComeInTheirOrderBeforeAnythingIsRead) {
    const TempDir dir;
    struct Case {
        std::string folder;
        std::string_view preset;
        std::optional<records::PhotoRequirements> wanted;
        std::string_view error;
    };
    const Case cases[] = {
        {"/nulle/part", "inconnu", records::PhotoRequirements{600, 800}, kInvalidPhotoRequirements},
        {"/nulle/part", "photos_only", records::PhotoRequirements{300, 0}, kInvalidPhotoRequirements},
        {"/nulle/part", "Wedding_full", records::PhotoRequirements{300, 300}, kUnknownDeliveryPreset},
        {"/nulle/part", "", std::nullopt, kUnknownDeliveryPreset},
    };
    for (const Case& c : cases) {
        const auto report = check_delivery_folder(c.folder, c.preset, c.wanted);
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), c.error) << c.preset;
    }
}

TEST(CheckDeliveryFolder, ALinkRefusesTheDeliveryAsAWholeAndAPipeOnlyItsRequirement) {
    const TempDir dir;
    dir.write("l/HD/a.jpg", test::camera_jpeg(64, 64));
    dir.write("secret/b.jpg", test::camera_jpeg(64, 64));
    // A directory link inside the delivery refuses the whole check, and the error names the link's
    // path.
    fs::create_directory_symlink(dir / "secret", dir / "l" / "WEB");
    ASSERT_EQ(mkfifo((dir / "l" / "HD" / "tube.jpg").c_str(), 0600), 0);
    const auto report = check_delivery_folder((dir / "l").string(), "photos_only", std::nullopt);
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().starts_with("Lecture du dossier : Inventaire incomplet : ")) << report.error();
    EXPECT_NE(report.error().find((dir / "l" / "WEB").string()), std::string::npos) << report.error();

    // A pipe is listed by the walk like a file: where a requirement reads it as a picture, the safe
    // open refuses it and that requirement is unqualified; the rest of the delivery is judged.
    fs::remove(dir / "l" / "WEB");
    const auto with_pipe = check_delivery_folder((dir / "l").string(), "photos_only", records::PhotoRequirements{8, 8});
    ASSERT_TRUE(with_pipe) << with_pipe.error();
    // Items follow the preset's order, so the first is photos_hd, which the next line confirms.
    // Its count of 2 includes the pipe.
    const DeliveryItem& hd = with_pipe->items[0];
    EXPECT_EQ(hd.key, "photos_hd");
    EXPECT_EQ(hd.found_count, 2U);
    EXPECT_EQ(hd.status, "unqualified");
    EXPECT_EQ(hd.qualification_message, (dir / "l/HD/tube.jpg").string() + " : Fichier spécial ou lien refusé");
}

}  // namespace
}  // namespace zv::imaging
