/*
 * Runs the delivery-check, gallery-verify, web-optimize and gallery-report commands end to end
 * through the app's long-command table, then checks their returned JSON and what they leave in the
 * reports and operations tables and on disk. The fixture's run calls a command directly, with a
 * project that defaults to "p1". Its run_managed goes through the managed-operation path, so
 * status and summary get stored. A shared EventLog captures only optimize and report progress.
 * Each test first writes small JPEGs built by the jpeg helper into the fixture's folder.
 */
#include "commands/catalogue_stores.hpp"
#include "commands/delivery.hpp"
#include "commands/gallery.hpp"
#include "commands/operations.hpp"
#include "commands/web_optimize.hpp"
#include "imaging/jpeg_encode.hpp"
#include "operation_fixture.hpp"

#include "app/command_table.hpp"
#include "support/tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Builds a real JPEG of the requested size: every byte starts at 90, and the byte at each pixel's
// offset on the middle row is set to 250. The result is encoded at quality 90 and returned as a
// byte string. For 600x400 the buffer holds 600*400*3 = 720000 bytes and the changed row is row
// 200. Throws if encoding fails, so a test stops during setup instead of checking an empty file.
std::string jpeg(std::uint32_t width, std::uint32_t height) {
    // Converting width to size_t before multiplying makes width*height*3 be computed in size_t
    // rather than in 32-bit arithmetic.
    imaging::RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 90)};
    for (std::uint32_t x = 0; x < width; ++x) picture.rgb[picture.offset(x, height / 2)] = 250;
    const auto bytes = imaging::encode_jpeg(picture, 90);
    if (!bytes) throw std::runtime_error(bytes.error());
    return {bytes->begin(), bytes->end()};
}

class DeliveryAndGalleryCommands : public ::testing::Test {
protected:
    // Goes straight through run_long_command under the fixed operation id "op-absente", without
    // managed-operation bookkeeping. Passing std::nullopt as project runs the command with no
    // project attached.
    db::OperationOutcome run(std::string_view command, const Value& args, std::optional<std::string> project = "p1") {
        return run_long_command(app_.context(), "op-absente", std::move(project), app::find_long_command(command),
                                args);
    }

    // The whole road for a command that records on its operation: started, run, stored.
    db::ManagedOperation run_managed(std::string_view command, const Value& args) {
        return test::run_managed_to_end(app_, ends_, "req-1", command, args);
    }

    // Joins one column or SQL expression across every reports row with " | ", quoted by
    // app_.quoted, so all stored reports compare as one string. For example, two rows A and B give
    // "'A | B'".
    std::string reports(std::string_view column) {
        return app_.quoted("SELECT group_concat(" + std::string(column) + ", ' | ') FROM reports");
    }

    test::Application app_;
    test::OperationEnds ends_{app_.events};
    // Listens only on the two progress channels, so entries() counts optimize and report progress
    // and nothing else.
    test::EventLog progress_{app_.events, {"optimize://progress", "report://progress"}};
};

// The photos_only preset applied to one 600x400 picture gives non_conforme. It stores exactly one
// delivery_check report for p1, whose title carries the verdict. photoRequirements comes back null
// when the arguments give none.
TEST_F(DeliveryAndGalleryCommands, CheckDeliveryKeepsItsVerdictAsAReport) {
    app_.dir.write("livraison/PHOTOS_HD/a.jpg", jpeg(600, 400));
    const Value args{{"folder", (app_.dir / "livraison").string()}, {"preset", "photos_only"}};
    const auto outcome = run("check_delivery", args);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ((*outcome)["conformity"], "non_conforme");
    EXPECT_TRUE((*outcome)["photoRequirements"].is_null());
    EXPECT_EQ(reports("title"), "'Vérification livraison — non_conforme'");
    EXPECT_EQ(reports("project_id || report_type"), "'p1delivery_check'");
    // The stored content begins with the preset key and then root, so the key order of the report
    // JSON is part of what is checked.
    EXPECT_TRUE(app_.quoted("SELECT content_json FROM reports").starts_with("'{\"preset\":\"photos_only\",\"root\":"));

    // A second run with no project still records its report, which leaves one row with a NULL
    // project_id next to the p1 row.
    const auto without_project = run("check_delivery", args, std::nullopt);
    ASSERT_TRUE(without_project) << without_project.error();
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports WHERE project_id IS NULL"), "1");
}

// Three refusals are tried: a file given as the folder, HD criteria whose long edge (600) is below
// the short edge (800), and a preset name that differs only in case. Each returns its exact
// message, and the reports table stays empty, so all of these checks come before any report is
// written.
TEST_F(DeliveryAndGalleryCommands, CheckDeliveryRefusalsAddNoReport) {
    app_.dir.write("livraison/a.jpg", jpeg(8, 8));
    const std::string folder = (app_.dir / "livraison").string();
    struct Case {
        Value args;
        std::string error;
    };
    const Case cases[] = {
        {Value{{"folder", (app_.dir / "livraison/a.jpg").string()}, {"preset", "photos_only"}},
         "Le dossier client n'existe pas"},
        {Value{{"folder", folder},
               {"preset", "photos_only"},
               {"photoRequirements", Value{{"minLongEdge", 600}, {"minShortEdge", 800}}}},
         "Critères HD invalides : dimensions positives et grand côté supérieur ou égal au petit côté requis"},
        {Value{{"folder", folder}, {"preset", "Wedding_full"}}, "Preset de livraison inconnu"},
    };
    for (const Case& c : cases) {
        const auto outcome = run("check_delivery", c.args);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.error);
    }
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "0");
}

// A single 1200x800 picture scores 98, and that score is written into the report title.
TEST_F(DeliveryAndGalleryCommands, VerifyGalleryTitlesItsReportWithTheScore) {
    app_.dir.write("galerie/photo mariage.jpg", jpeg(1200, 800));
    const auto outcome = run("verify_gallery", Value{{"folder", (app_.dir / "galerie").string()}});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ((*outcome)["score"], 98);
    EXPECT_EQ(reports("title"), "'Vérification galerie — score 98'");
    EXPECT_EQ(reports("report_type"), "'gallery_check'");

    const auto on_file = run("verify_gallery", Value{{"folder", (app_.dir / "galerie/photo mariage.jpg").string()}});
    EXPECT_EQ(on_file.error(), "Le dossier galerie n'existe pas");
    // The link points at the gallery's own photo, yet its mere presence makes the inventory
    // incomplete. The verification then fails with the prefixed message, and the report count
    // stays at 1.
    fs::create_symlink(app_.dir / "galerie/photo mariage.jpg", app_.dir / "galerie/lien.jpg");
    const auto linked = run("verify_gallery", Value{{"folder", (app_.dir / "galerie").string()}});
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().starts_with("Vérification impossible : Inventaire incomplet : ")) << linked.error();
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "1");
}

// A destination inside the source and a destination that contains the source both give
// DEST_EQUALS_SOURCE. A preset name differing in case is unknown. The source tree is unchanged and
// web is never created, so these refusals happen before any write.
TEST_F(DeliveryAndGalleryCommands, OptimizeGalleryRefusesAnOutputInsideTheSourceBeforeWriting) {
    app_.dir.write("source/a.jpg", jpeg(64, 64));
    const auto inside = run("optimize_gallery", Value{{"source", (app_.dir / "source").string()},
                                                      {"dest", (app_.dir / "source/web").string()},
                                                      {"preset", "web_gallery"},
                                                      {"prefix", "expo"}});
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error(), "DEST_EQUALS_SOURCE");
    const auto around = run("optimize_gallery", Value{{"source", (app_.dir / "source").string()},
                                                      {"dest", app_.dir.path().string()},
                                                      {"preset", "web_gallery"},
                                                      {"prefix", "expo"}});
    EXPECT_EQ(around.error(), "DEST_EQUALS_SOURCE");
    const auto unknown = run("optimize_gallery", Value{{"source", (app_.dir / "source").string()},
                                                       {"dest", (app_.dir / "web").string()},
                                                       {"preset", "Web_home"},
                                                       {"prefix", "expo"}});
    EXPECT_EQ(unknown.error(), "Preset web inconnu");
    EXPECT_EQ(zv::test::tree_of(app_.dir / "source"), (std::set<std::string>{"a.jpg"}));
    EXPECT_FALSE(fs::exists(app_.dir / "web"));

    // The preview writes nothing, so it may name a folder inside the source.
    const auto preview = run("plan_web_optimize", Value{{"source", (app_.dir / "source").string()},
                                                        {"dest", (app_.dir / "source/web").string()},
                                                        {"prefix", "expo"}});
    ASSERT_TRUE(preview) << preview.error();
    // Numbering starts at 001 after the given prefix, and the folder named as dest is not created.
    EXPECT_EQ((*preview)[0]["seoName"], "expo-001.jpg");
    EXPECT_FALSE(fs::exists(app_.dir / "source/web"));
    const auto on_file = run(
        "plan_web_optimize",
        Value{{"source", (app_.dir / "source/a.jpg").string()}, {"dest", (app_.dir / "web").string()}, {"prefix", ""}});
    // A file passed as source is refused even though the prefix is empty.
    EXPECT_EQ(on_file.error(), "Le dossier source n'existe pas");
}

TEST_F(DeliveryAndGalleryCommands, APlanToADestinationHoldingAZeroByteEndsInErrorAndTheNextOneRuns) {
    app_.dir.write("source/a.jpg", jpeg(64, 64));
    const std::string source = (app_.dir / "source").string();
    // The system would read the first as the folder above the source, the second as "x".
    const std::string destinations[] = {app_.dir.path().string() + std::string(1, '\0'),
                                        (app_.dir / "x").string() + std::string(1, '\0') + "y"};
    // The counter gives each managed run its own request id: req-1, then req-2.
    int request = 0;
    for (const std::string& dest : destinations) {
        const db::ManagedOperation refused =
            test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++request), "plan_web_optimize",
                                     Value{{"source", source}, {"dest", dest}, {"prefix", "p"}});
        EXPECT_EQ(refused.status, "error");
        EXPECT_EQ(refused.error_message, "Paramètre dest invalide : Chemin contenant un caractère nul refusé");
    }
    // After the two refused runs, a plain destination still ends done. The refusals therefore
    // leave nothing behind that blocks the next operation.
    const db::ManagedOperation next =
        test::run_managed_to_end(app_, ends_, "req-next", "plan_web_optimize",
                                 Value{{"source", source}, {"dest", (app_.dir / "web").string()}, {"prefix", "p"}});
    EXPECT_EQ(next.status, "done");
    EXPECT_EQ(Value::parse(*next.summary_json)[0]["seoName"], "p-001.jpg");
}

// A 3000x2000 picture and a text file named .jpg are run together. The run ends partial, with one
// OPTIMIZE_FAILED error, and only the good picture is written. The prefix "Soirée" becomes
// "soir-e" in the output name, and the operation is stored under the website_gallery_optimizer
// module.
TEST_F(DeliveryAndGalleryCommands, AnOptimizationWithACorruptPictureEndsPartialAndIsRecorded) {
    app_.dir.write("source/a.jpg", jpeg(3000, 2000));
    app_.dir.write("source/b.jpg", "pas une photo");
    const db::ManagedOperation operation =
        run_managed("optimize_gallery", Value{{"source", (app_.dir / "source").string()},
                                              {"dest", (app_.dir / "web").string()},
                                              {"preset", "thumbnail"},
                                              {"prefix", "Soirée"}});
    EXPECT_EQ(operation.status, "partial");
    const Value summary = Value::parse(*operation.summary_json);
    EXPECT_EQ(summary["failed"], 1);
    EXPECT_EQ(summary["errors"][0]["code"], "OPTIMIZE_FAILED");
    EXPECT_EQ(zv::test::tree_of(app_.dir / "web"), (std::set<std::string>{"soir-e-001.jpg"}));
    EXPECT_EQ(app_.quoted("SELECT module_name FROM operations WHERE id = '" + operation.id + "'"),
              "'website_gallery_optimizer'");
    std::vector<std::string> names;
    for (const auto& entry : progress_.entries()) names.push_back(entry.payload["currentName"].get<std::string>());
    // Progress names each file in processing order, then ends with one event whose currentName is
    // empty.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", ""}));
}

// The plain gallery_report emits two progress events and stores no report row. Only the export
// records reports.
TEST_F(DeliveryAndGalleryCommands, GalleryReportTellsProgressAndTheExportWritesNewDocuments) {
    app_.dir.write("galerie/a.jpg", jpeg(64, 64));
    const auto summary = run("gallery_report", Value{{"folder", (app_.dir / "galerie").string()}});
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ((*summary)["totalAnalyzed"], 1);
    EXPECT_EQ(progress_.entries().size(), 2U);
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "0");

    records::StudioSettings settings;
    // The studio name mixes HTML and link markup. The check below shows each special character
    // backslash-escaped in the Markdown, and the email gets the same treatment.
    settings.studio_name = "<img src=x onerror=alert(1)> [Studio](http://x)";
    settings.contact_email = "contact@studio.fr";
    ASSERT_TRUE(save_studio_settings(app_.state, settings));
    const Value args{{"folder", (app_.dir / "galerie").string()}, {"destDir", (app_.dir / "rapports").string()}};
    const auto first = run("export_gallery_report", args);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (app_.dir / "rapports/rapport_galerie.md").string());
    const std::string document = zv::test::read_file(app_.dir / "rapports/rapport_galerie.md");
    EXPECT_NE(document.find("Studio : \\<img src\\=x onerror\\=alert\\(1\\)\\> \\[Studio\\]\\(http\\:\\/\\/x\\)\n"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("Contact : contact\\@studio\\.fr\n"), std::string::npos);
    // A second export into the same folder does not overwrite the first; it gets the _1 suffix.
    // Both exports are recorded as reports, with the photo count in the title and their own file
    // paths.
    const auto second = run("export_gallery_report", args);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, (app_.dir / "rapports/rapport_galerie_1.md").string());
    EXPECT_EQ(reports("title"), "'Rapport galerie — 1 photos | Rapport galerie — 1 photos'");
    EXPECT_EQ(reports("file_path"), "'" + first->get<std::string>() + " | " + second->get<std::string>() + "'");

    const auto missing = run("export_gallery_report", Value{{"folder", (app_.dir / "nulle").string()},
                                                            {"destDir", (app_.dir / "rapports").string()}});
    // A folder that does not exist is refused with the generic folder message.
    EXPECT_EQ(missing.error(), "Le dossier n'existe pas");
}

}  // namespace
}  // namespace zv::commands
