/*
 * Tests the before/after commands: folder matching, preview, and export of composites, called
 * either directly through the long-command table or as a managed operation of project p1 run to
 * its end. Pictures are built as uniform JPEGs so that decoding succeeds, and the fixture logs the
 * progress channel so that tests can compare the exact sequence of events an export emitted.
 * Checks cover refusal messages, the data URL a preview returns, the export summary with its
 * per-file errors, output names that avoid overwriting an earlier file, and what happens when the
 * export cannot be journalled.
 */
#include "commands/before_after.hpp"

#include "commands/operations.hpp"
#include "imaging/decode.hpp"
#include "imaging/jpeg_encode.hpp"
#include "operation_fixture.hpp"
#include "support/tree.hpp"
#include "test_pictures.hpp"

#include "app/command_table.hpp"

#include <openssl/evp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using test::progress;
using ::testing::ElementsAre;

// Every byte of the RGB buffer is value, so the picture is one flat shade; std::size_t{width}
// widens the multiplication so width * height * 3 is not computed in 32 bits.
std::string flat_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    const imaging::RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3, value)};
    const auto bytes = imaging::encode_jpeg(picture, 90);
    // An encoder error becomes an exception, which stops the test during its setup instead of
    // writing an empty file.
    if (!bytes) throw std::runtime_error(bytes.error());
    return {bytes->begin(), bytes->end()};
}

std::vector<std::uint8_t> from_base64(std::string_view text) {
    // EVP_DecodeBlock writes 3 bytes for every 4 characters and counts padding as zero bytes, so
    // the trailing = signs are subtracted: a block ending in == gives length 3 minus 2, one byte.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) throw std::runtime_error("base64");
    const auto padding = static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

class BeforeAfterCommands : public ::testing::Test {
protected:
    db::OperationOutcome run(std::string_view command, const Value& args) {
        // No operation is started, and op-absente is not in the catalogue, so validation and
        // worker errors come back as they are, and an export that gets past them is refused only
        // when it is journalled.
        return run_long_command(app_.context(), "op-absente", "p1", app::find_long_command(command), args);
    }

    // Square layout unless told otherwise, with vertical always false; layout names are compared
    // as written, so Square and Story are refused.
    Value export_args(const fs::path& dest, std::string_view layout = "square") const {
        return Value{{"before", before_.string()},
                     {"after", after_.string()},
                     {"dest", dest.string()},
                     {"layout", layout},
                     {"vertical", false}};
    }

    // The whole road: started as a managed operation of project p1, run in the background, stored.
    db::ManagedOperation export_through_operation(const fs::path& dest) {
        return test::run_managed_to_end(app_, ends_, "req-1", "export_before_after", export_args(dest));
    }

    std::vector<Value> progress_payloads() {
        std::vector<Value> payloads;
        // Payloads are kept in the order the events were logged, so tests can compare the full
        // sequence.
        for (auto& entry : events_.entries()) payloads.push_back(std::move(entry.payload));
        return payloads;
    }

    test::Application app_;
    test::EventLog events_{app_.events, {"beforeafter://progress"}};
    test::OperationEnds ends_{app_.events};
    const fs::path before_ = app_.dir / "avant";
    const fs::path after_ = app_.dir / "apres";
};

TEST_F(BeforeAfterCommands, MatchFoldersGivingThePairsAsJson) {
    const fs::path shot = app_.dir.write("avant/IMG_1.jpg", "x");
    const fs::path retouched = app_.dir.write("apres/img_1.JPG", "x");
    const fs::path lone = app_.dir.write("apres/seule.png", "x");

    // Stems are compared without regard to case: IMG_1.jpg and img_1.JPG pair under the stem
    // img_1, while seule.png has no before file and is listed with before set to null.
    const auto match = run("match_before_after", Value{{"before", before_.string()}, {"after", after_.string()}});

    ASSERT_TRUE(match) << match.error();
    EXPECT_EQ(*match, (Value{{"matched", 1},
                             {"unmatched", 1},
                             {"pairs", Value::array({Value{{"stem", "img_1"},
                                                           {"before", shot.string()},
                                                           {"after", retouched.string()},
                                                           {"status", "matched"}},
                                                     Value{{"stem", "seule"},
                                                           {"before", nullptr},
                                                           {"after", lone.string()},
                                                           {"status", "missing_before"}}})}}));
}

TEST_F(BeforeAfterCommands, RefuseWhatCannotBePairedOrComposedWithItsOwnText) {
    const fs::path file = app_.dir.write("avant/a.jpg", flat_jpeg(40, 30, 90));
    fs::create_directories(after_);
    const Value preview{{"before", file.string()}, {"after", file.string()}, {"layout", "Square"}, {"vertical", false}};

    // A file given where a folder is expected and a folder that does not exist share one message.
    EXPECT_EQ(run("match_before_after", Value{{"before", file.string()}, {"after", after_.string()}}).error(),
              "Choisissez deux dossiers valides (avant et après)");
    EXPECT_EQ(run("match_before_after", Value{{"before", before_.string()}, {"after", "absent"}}).error(),
              "Choisissez deux dossiers valides (avant et après)");
    EXPECT_EQ(run("preview_before_after", preview).error(), "Format inconnu");
    EXPECT_EQ(run("export_before_after", export_args(app_.dir / "sortie", "Story")).error(), "Format inconnu");
    // A destination inside the before folder and one enclosing both folders are both refused as
    // DEST_EQUALS_SOURCE.
    EXPECT_EQ(run("export_before_after", export_args(before_ / "sortie")).error(), "DEST_EQUALS_SOURCE");
    EXPECT_EQ(run("export_before_after", export_args(app_.dir.path())).error(), "DEST_EQUALS_SOURCE") << "around both";
    // No refused command created its output folder or emitted any progress event.
    EXPECT_FALSE(fs::exists(before_ / "sortie"));
    EXPECT_TRUE(progress_payloads().empty());
}

TEST_F(BeforeAfterCommands, PreviewIsADataUrlOfTheLayoutsCanvas) {
    const fs::path shot = app_.dir.write("avant/a.jpg", flat_jpeg(60, 40, 40));
    const fs::path retouched = app_.dir.write("apres/a.jpg", flat_jpeg(60, 40, 200));

    const auto url = run(
        "preview_before_after",
        Value{{"before", shot.string()}, {"after", retouched.string()}, {"layout", "landscape"}, {"vertical", true}});

    ASSERT_TRUE(url) << url.error();
    const std::string text = url->get<std::string>();
    // The prefix is 23 characters long, which is the offset used to cut it off before decoding.
    ASSERT_TRUE(text.starts_with("data:image/jpeg;base64,"));
    const auto picture = imaging::decode_qualified_image(from_base64(text.substr(23)));
    ASSERT_TRUE(picture) << picture.error();
    // The landscape layout gives a 1920 by 1080 canvas from 60 by 40 sources, with vertical set to
    // true.
    EXPECT_EQ(picture->width, 1920U);
    EXPECT_EQ(picture->height, 1080U);
}

TEST_F(BeforeAfterCommands, ExportEveryMatchedPairNeverReplacingAndReportingTheOneThatFails) {
    for (const char* stem : {"a", "b", "c"}) {
        app_.dir.write(std::string("avant/") + stem + ".jpg", flat_jpeg(60, 40, 40));
    }
    // A.JPG pairs with a.jpg and b pairs with a file that is not a JPEG; orpheline has no before
    // file and counts in neither total, so three pairs are processed.
    app_.dir.write("apres/A.JPG", flat_jpeg(40, 60, 200));
    const fs::path corrupt = app_.dir.write("apres/b.jpg", "pas un jpeg");
    app_.dir.write("apres/c.jpg", flat_jpeg(40, 60, 200));
    app_.dir.write("apres/orpheline.jpg", flat_jpeg(40, 60, 200));
    const fs::path dest = app_.dir / "sortie/comparatifs";
    const std::string earlier = "composite d'un export précédent";
    // The name for c is already taken, so the export writes avant-apres-c_1.jpg and leaves this
    // file as it was.
    app_.dir.write("sortie/comparatifs/avant-apres-c.jpg", earlier);

    const db::ManagedOperation operation = export_through_operation(dest);

    EXPECT_EQ(operation.status, "partial");
    const Value summary = Value::parse(operation.summary_json.value());
    const std::string target = (dest / "avant-apres-b.jpg").string();
    const std::string source = (before_ / "b.jpg").string();
    EXPECT_EQ(
        summary,
        (Value{{"destDir", dest.string()},
               {"done", 2},
               {"failed", 1},
               {"errors",
                Value::array({Value{{"source", source},
                                    {"target", target},
                                    {"code", "COMPOSITE_EXPORT_FAILED"},
                                    {"message", "Avant : " + source + " ; Après : " + corrupt.string() +
                                                    " ; Après illisible : " + std::string(imaging::kUnqualifiedFormat)},
                                    {"path", source}}})}}));
    EXPECT_EQ(zv::test::names_in(dest),
              (std::set<std::string>{"avant-apres-a.jpg", "avant-apres-c.jpg", "avant-apres-c_1.jpg"}));
    EXPECT_EQ(zv::test::read_file(dest / "avant-apres-c.jpg"), earlier);
    const auto written =
        imaging::decode_qualified_image(imaging::read_media_bytes(dest / "avant-apres-c_1.jpg").value());
    ASSERT_TRUE(written) << written.error();
    // A square composite comes out 1600 pixels wide.
    EXPECT_EQ(written->width, 1600U);
    // One event per pair before it is processed, giving its index, the total of 3 and its stem,
    // then a final event of 3 of 3 with an empty name.
    EXPECT_THAT(progress_payloads(),
                ElementsAre(progress(0, 3, "a"), progress(1, 3, "b"), progress(2, 3, "c"), progress(3, 3, "")));
}

TEST_F(BeforeAfterCommands, ExportWithoutMatchedPairWritesNothingAndTellsOnce) {
    app_.dir.write("avant/a.jpg", "x");
    app_.dir.write("apres/b.jpg", "x");

    // a.jpg and b.jpg never pair, so nothing is written; the run still ends done, with a single
    // progress event of 0 of 0.
    const db::ManagedOperation operation = export_through_operation(app_.dir / "sortie");

    EXPECT_EQ(operation.status, "done");
    const Value summary = Value::parse(operation.summary_json.value());
    EXPECT_EQ(summary["done"], 0);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["errors"], Value::array());
    EXPECT_TRUE(zv::test::names_in(app_.dir / "sortie").empty());
    EXPECT_THAT(progress_payloads(), ElementsAre(progress(0, 0, "")));
}

TEST_F(BeforeAfterCommands, ExportIsRecordedOnItsOperationOrNotMadeAtAll) {
    app_.dir.write("avant/a.jpg", flat_jpeg(60, 40, 40));
    app_.dir.write("apres/a.jpg", flat_jpeg(60, 40, 40));

    const db::ManagedOperation operation = export_through_operation(app_.dir / "sortie");
    // The same pair without an operation: the composite is written before journalling is refused,
    // and it stays.
    const auto unrecorded = run("export_before_after", export_args(app_.dir / "ailleurs"));

    EXPECT_EQ(operation.status, "done");
    EXPECT_EQ(app_.quoted("SELECT module_name || '/' || operation_type FROM operations"),
              "'before_after_exporter/export_before_after'");
    EXPECT_EQ(unrecorded.error(), "Opération active ou contexte projet introuvable pour le journal");
    EXPECT_EQ(zv::test::names_in(app_.dir / "ailleurs"), (std::set<std::string>{"avant-apres-a.jpg"}))
        << "the composite stays";
}

TEST_F(BeforeAfterCommands, AWorkerFailureIsAnExportFailure) {
    app_.dir.write("avant/a.jpg", "x");
    // Two before files share the stem A, one in a subfolder, so the worker refuses to pair them
    // and its message comes back prefixed with Export impossible.
    app_.dir.write("avant/sous/A.png", "x");
    fs::create_directories(after_);

    const auto refused = run("export_before_after", export_args(app_.dir / "sortie"));

    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Export impossible : Association ambiguë : plusieurs fichiers nommés A");
}

}  // namespace
}  // namespace zv::commands
