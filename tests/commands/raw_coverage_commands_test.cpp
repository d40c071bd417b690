#include "commands/coverage.hpp"
#include "commands/raw_previews.hpp"

#include "commands/operations.hpp"
#include "imaging/capture_fixtures.hpp"
#include "imaging/raw_fixtures.hpp"
#include "operation_fixture.hpp"

#include "app/command_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using imaging::raw_test::noisy_jpeg;
using imaging::raw_test::raw_like;
using json::Value;
using ::testing::StartsWith;

class RawAndCoverageCommands : public ::testing::Test {
protected:
    // The whole road: started as a managed operation, run in the background, stored.
    db::ManagedOperation operate(std::string_view command, const Value& arguments) {
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, arguments);
    }

    // The body alone, for an operation the catalogue does not hold.
    db::OperationOutcome run(std::string_view command, const Value& arguments) {
        // The outcome comes back as is, so a refusal is read as its error text rather than as a
        // stored status.
        return run_long_command(app_.context(), "op-absente", "p1", app::find_long_command(command), arguments);
    }

    // name is relative to the application directory, for example raw/a.CR2, and the full written
    // path is returned.
    fs::path write_raw(std::string_view name, const imaging::raw_test::Bytes& bytes) {
        return app_.dir.write(name, imaging::raw_test::as_text(bytes));
    }

    int requests_ = 0;
    test::Application app_;
    test::OperationEnds ends_{app_.events};
    test::EventLog progress_{app_.events, {"raw://progress"}};
    const fs::path folder_ = app_.dir / "raw";
};

// c.jpg is not a RAW and is not listed, so two probes remain, in the order a then b. a.CR2 carries
// a decodable 320x240 JPEG and b.NEF an undecodable stream. The one failed probe makes the
// operation partial, not failed.
TEST_F(RawAndCoverageCommands, TheScanListsEveryRawFileAndEndsPartialOnAnError) {
    write_raw("raw/a.CR2", raw_like({{1000, noisy_jpeg(320, 240)}}));
    write_raw("raw/b.NEF", raw_like({{1000, imaging::raw_test::undecodable_stream(4000)}}));
    app_.dir.write("raw/c.jpg", "pas un RAW");

    const auto operation = operate("scan_raw_previews", Value{{"folder", folder_.string()}});
    EXPECT_EQ(operation.status, "partial");
    const Value probes = Value::parse(operation.summary_json.value_or("null"));
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]["previewStatus"], "available");
    EXPECT_EQ(probes[1]["previewStatus"], "error");
    EXPECT_TRUE(progress_.entries().empty()) << "the scan tells no progress";
}

TEST_F(RawAndCoverageCommands, TheExtractionRecordsItsSummaryOnTheOperation) {
    const auto preview = noisy_jpeg(320, 240);
    write_raw("raw/a.CR2", raw_like({{1000, preview}}));
    // raw_like({}, 4096) holds no embedded stream, which counts under noPreview rather than as an
    // error, so the status stays done.
    write_raw("raw/b.ARW", raw_like({}, 4096));
    const fs::path out = app_.dir / "apercus";

    const auto operation = operate("extract_raw_previews", Value{{"folder", folder_.string()}, {"dest", out.string()}});
    EXPECT_EQ(operation.status, "done") << operation.error_message.value_or("");
    // The extraction is stored on the operation row under the extractor module's name.
    EXPECT_EQ(app_.quoted("SELECT module_name FROM operations"), "'raw_preview_extractor'");
    const Value summary = Value::parse(operation.summary_json.value_or("null"));
    EXPECT_EQ(summary["extracted"], 1);
    EXPECT_EQ(summary["noPreview"], 1);
    // The summary reports its scan window as 12582912 bytes, which is 12 × 1024 × 1024.
    EXPECT_EQ(summary["scanWindowBytes"], 12582912);
    EXPECT_EQ(zv::test::read_file(out / "a.jpg"), std::string(imaging::raw_test::as_text(preview)));
    EXPECT_EQ(progress_.entries().size(), 3u);
}

TEST_F(RawAndCoverageCommands, RefuseMissingFoldersAndADestinationInsideTheSource) {
    const fs::path file = app_.dir.write("fichier.CR2", "x");
    fs::create_directories(folder_);
    // Each case goes through the body alone. A file given as the folder counts as a missing
    // folder, and a destination equal to the source or inside it gives DEST_EQUALS_SOURCE.
    const struct {
        std::string_view command;
        Value arguments;
        std::string error;
    } cases[] = {
        {"scan_raw_previews", Value{{"folder", (app_.dir / "absent").string()}}, "Le dossier n'existe pas"},
        {"scan_raw_previews", Value{{"folder", file.string()}}, "Le dossier n'existe pas"},
        {"extract_raw_previews", Value{{"folder", file.string()}, {"dest", (app_.dir / "o").string()}},
         "Le dossier RAW n'existe pas"},
        {"extract_raw_previews", Value{{"folder", folder_.string()}, {"dest", (folder_ / "o").string()}},
         "DEST_EQUALS_SOURCE"},
        {"extract_raw_previews", Value{{"folder", folder_.string()}, {"dest", folder_.string()}}, "DEST_EQUALS_SOURCE"},
        {"list_folder_images", Value{{"folder", file.string()}}, "Le dossier n'existe pas"},
        {"analyze_coverage", Value{{"folder", ""}}, "Le dossier n'existe pas"},
    };
    for (const auto& c : cases) {
        const auto outcome = run(c.command, c.arguments);
        ASSERT_FALSE(outcome.has_value()) << c.command;
        EXPECT_EQ(outcome.error(), c.error) << c.command;
    }
    // No refusal may create its destination, so folder_/o must still be absent after every case.
    EXPECT_FALSE(fs::exists(folder_ / "o"));
}

// The listing goes down into subfolders, so sous/c.CR2 is found, while film.mov is skipped: four
// entries.
TEST_F(RawAndCoverageCommands, ListAndAnalyseTheWeddingPhotos) {
    using imaging::capture_test::jpeg_captured_at;
    const auto put = [&](std::string_view name, const imaging::capture_test::Bytes& bytes) {
        app_.dir.write(name, imaging::capture_test::as_text(bytes));
    };
    // The three dated shots are at 12:00, 12:20 and 21:00. They must form two phases with a single
    // hole, named Cérémonie → Soirée. d.jpg has no capture time and counts as undated.
    put("jour/a.jpg", jpeg_captured_at("2024:06:15 12:00:00"));
    put("jour/b.jpg", jpeg_captured_at("2024:06:15 12:20:00"));
    put("jour/sous/c.CR2", imaging::capture_test::raw_captured_at("2024:06:15 21:00:00"));
    put("jour/d.jpg", jpeg_captured_at(std::nullopt));
    app_.dir.write("jour/film.mov", "video");
    const Value arguments{{"folder", (app_.dir / "jour").string()}};

    const auto listed = operate("list_folder_images", arguments);
    EXPECT_EQ(listed.status, "done");
    const Value entries = Value::parse(listed.summary_json.value_or("null"));
    ASSERT_EQ(entries.size(), 4u);
    // Entries come back in a fixed order in which the RAW in the subfolder is last and is typed
    // photo_raw, not photo.
    EXPECT_EQ(entries[2]["mediaType"], "photo");
    EXPECT_EQ(entries[3]["fileName"], "c.CR2");
    EXPECT_EQ(entries[3]["mediaType"], "photo_raw");

    const auto analysed = operate("analyze_coverage", arguments);
    EXPECT_EQ(analysed.status, "done");
    const Value summary = Value::parse(analysed.summary_json.value_or("null"));
    EXPECT_EQ(summary["total"], 4);
    EXPECT_EQ(summary["dated"], 3);
    EXPECT_EQ(summary["undated"], 1);
    ASSERT_EQ(summary["phases"].size(), 2u);
    ASSERT_EQ(summary["holes"].size(), 1u);
    EXPECT_EQ(summary["holes"][0]["between"], "Cérémonie → Soirée");
}

// With a.jpg holding non-image bytes and a symlink to a file outside the folder, the analysis
// refuses as a whole. It does not report a partial summary.
TEST_F(RawAndCoverageCommands, TheAnalysisFailsOnAPhotoItCannotOpen) {
    app_.dir.write("jour/a.jpg", "x");
    app_.dir.write("ailleurs/b.jpg", "y");
    fs::create_symlink(app_.dir / "ailleurs" / "b.jpg", app_.dir / "jour" / "lien.jpg");
    const auto outcome = run("analyze_coverage", Value{{"folder", (app_.dir / "jour").string()}});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_THAT(outcome.error(), StartsWith("Inventaire incomplet : "));
}

}  // namespace
}  // namespace zv::commands
