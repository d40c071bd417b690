/*
 * Tests the export of video markers to CSV and the detection of highlights in a film's sound.
 * csv_field and markers_csv are checked directly as text functions. The fixture then drives the
 * export through the long-command table in one of two ways. A managed run records a real
 * operation. run_long_command with an operation id the catalogue does not know lets the tests
 * check file naming, refusals and what is left on disk. The last test builds films with the ffmpeg
 * fixtures and reads the detector's summary JSON.
 */
#include "commands/video_markers.hpp"

#include "app/command_table.hpp"
#include "commands/operations.hpp"
#include "media/sound_fixtures.hpp"
#include "operation_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;
using records::VideoMarker;

// Each case pairs raw text with its expected field. Only a comma, a double quote, a line feed or a
// carriage return causes quoting, and inner quotes are doubled. Semicolons, tabs, spaces and
// accents pass unchanged, and the empty text stays empty.
TEST(CsvField, QuotesOnlyWhatWouldBreakTheRecord) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"", ""},
        {"Bien", "Bien"},
        {"mariage plage.mp4", "mariage plage.mp4"},
        {"a;b\tc", "a;b\tc"},
        {"Rires, émotion", "\"Rires, émotion\""},
        {"le \"oui\" ému", "\"le \"\"oui\"\" ému\""},
        {"ligne 1\nligne 2", "\"ligne 1\nligne 2\""},
        // A bare carriage return ends a record for many readers: quoted too.
        {"ligne 1\rligne 2", "\"ligne 1\rligne 2\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& sample : cases) {
        // Streaming the sample text names the failing case in the test output.
        EXPECT_EQ(csv_field(sample.text), sample.field) << sample.text;
    }
}

// The header row comes first, and every record, the last included, ends with "\n".
TEST(MarkersCsv, OneLinePerMarkerEachEndedByALineFeed) {
    EXPECT_EQ(markers_csv({{"clip.mp4", "00:01:02", "00:01:10", "voeux", "Bien", 4}}),
              "fichier,debut,fin,type,note,score\nclip.mp4,00:01:02,00:01:10,voeux,Bien,4\n");
    // An empty end, kind and note give empty fields. A note holding a comma, quotes and CR LF is
    // quoted as a whole. The scores -1 and 0 are written as plain integers.
    EXPECT_EQ(markers_csv({{"a b.mov", "1:05", "", "Danse", "Rires, \"bis\"\r\nfin", -1},
                           {"c.mp4", "0:00", "0:05", "", "", 0}}),
              "fichier,debut,fin,type,note,score\n"
              "a b.mov,1:05,,Danse,\"Rires, \"\"bis\"\"\r\nfin\",-1\n"
              "c.mp4,0:00,0:05,,,0\n");
}

class VideoMarkerCommands : public ::testing::Test {
protected:
    // Builds the JSON array the command reads as "markers", one object per marker. The same vector
    // can then be given to markers_csv for the expected file text.
    static Value marker_list(const std::vector<VideoMarker>& markers) {
        Value list = Value::array();
        for (const auto& marker : markers) {
            list.push_back(Value{{"file", marker.file},
                                 {"start", marker.start},
                                 {"end", marker.end},
                                 {"kind", marker.kind},
                                 {"note", marker.note},
                                 {"score", marker.score}});
        }
        return list;
    }

    // Calls the command directly, passing "p1" and, by default, an operation id that no operation
    // has. The file is written, but recording it on the journal is refused, which the outcome's
    // error() reports.
    db::OperationOutcome run_export(const fs::path& destination, const std::vector<VideoMarker>& markers,
                                    std::string operation_id = "op-absente") {
        const Value arguments{{"destDir", destination.string()}, {"markers", marker_list(markers)}};
        return run_long_command(app_.context(), std::move(operation_id), "p1",
                                app::find_long_command("export_video_markers"), arguments);
    }

    db::ManagedOperation run_managed(std::string_view command, const Value& arguments) {
        // The counter gives each call its own request id ("req-1", "req-2", ...), so that several
        // managed runs in one test never share an id.
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, arguments);
    }

    test::Application app_;
    // Built from app_.events, so it must stay declared after app_: members are initialised in
    // declaration order.
    test::OperationEnds ends_{app_.events};
    const std::vector<VideoMarker> one_marker_{{"clip.mp4", "1:02", "1:10", "Danse", "Bien", 4}};
    int requests_ = 0;
};

TEST_F(VideoMarkerCommands, AnExportIsRecordedOnItsOperation) {
    // The destination's last component names the file: "demo" gives demo_video_marqueurs.csv. The
    // folders above it do not exist yet and are created by the export.
    const fs::path destination = app_.dir / "montage/2025/demo";
    const auto operation = run_managed("export_video_markers",
                                       Value{{"destDir", destination.string()}, {"markers", marker_list(one_marker_)}});

    EXPECT_EQ(operation.status, "done");
    const fs::path written = destination / "demo_video_marqueurs.csv";
    EXPECT_EQ(zv::test::read_file(written), markers_csv(one_marker_));
    // The operation is filed under the module 'demo_reel_selector'. Its summary JSON holds the
    // written path, searched for in its JSON-encoded form so that separators and escapes match.
    EXPECT_EQ(app_.quoted("SELECT module_name FROM operations WHERE id = '" + operation.id + "'"),
              "'demo_reel_selector'");
    EXPECT_NE(app_.quoted("SELECT summary_json FROM operations WHERE id = '" + operation.id + "'")
                  .find(Value(written.string()).dump()),
              std::string::npos);
}

TEST_F(VideoMarkerCommands, ASecondExportNeverReplacesTheFirst) {
    const fs::path destination = app_.dir / "export";
    fs::create_directories(destination);
    // The default name is already taken, so the export must choose the next free name, with "_1",
    // rather than overwrite the file.
    const fs::path first = app_.dir.write("export/demo_video_marqueurs.csv", "déjà là\n");

    const auto refused_record = run_export(destination, one_marker_);

    // The file is written before the record, which the catalogue refuses for an unknown operation.
    EXPECT_EQ(refused_record.error(), "Opération active ou contexte projet introuvable pour le journal");
    EXPECT_EQ(zv::test::read_file(first), "déjà là\n");
    EXPECT_EQ(zv::test::read_file(destination / "demo_video_marqueurs_1.csv"), markers_csv(one_marker_));
}

TEST_F(VideoMarkerCommands, NothingIsCreatedWithoutMarkersOrForARefusedFolder) {
    // The empty list is refused before any folder is made, so "vide" never appears.
    EXPECT_EQ(run_export(app_.dir / "vide/sous", {}).error(), "Aucun passage marqué");
    EXPECT_FALSE(fs::exists(app_.dir / "vide"));

    fs::create_directories(app_.dir / "vrai");
    // "lien" points at "vrai": a destination below the link is refused, and nothing lands in the
    // real folder.
    fs::create_directory_symlink(app_.dir / "vrai", app_.dir / "lien");
    const auto through_link = run_export(app_.dir / "lien/demo", one_marker_);
    ASSERT_FALSE(through_link);
    EXPECT_TRUE(fs::is_empty(app_.dir / "vrai"));

    // "start" is the JSON number 12 where text is expected, so reading the markers fails before
    // anything is created.
    const Value numeric_start{
        {"destDir", (app_.dir / "x").string()},
        {"markers", Value::array({Value{
                        {"file", "a.mp4"}, {"start", 12}, {"end", ""}, {"kind", ""}, {"note", ""}, {"score", 1}}})}};
    const auto unread = run_long_command(app_.context(), "op-absente", "p1",
                                         app::find_long_command("export_video_markers"), numeric_start)
                            .error();
    // rfind from position 0 returns 0 only when the message begins with that prefix.
    EXPECT_EQ(unread.rfind("Paramètre markers invalide : ", 0), 0U) << unread;
    EXPECT_FALSE(fs::exists(app_.dir / "x"));
}

TEST_F(VideoMarkerCommands, HighlightsAreTheLoudMomentsOfTheSoundTrack) {
    // A film whose sound holds two bursts, encoded as AAC in an mp4 container.
    const fs::path film =
        zv::test::make_sound(app_.dir / "film.mp4", {zv::test::two_bursts(), 48'000, 2, {"-c:a", "aac"}});
    const auto found = run_managed("detect_video_highlights", Value{{"path", film.string()}});
    ASSERT_EQ(found.status, "done") << found.error_message.value_or("");
    // The summary is the list of highlights. value_or("null") spares parse an absent summary, so
    // the size check fails instead.
    const Value highlights = Value::parse(found.summary_json.value_or("null"));
    // One highlight per burst is expected. Every score must lie in 1..5, and the first burst must
    // fall before five seconds.
    ASSERT_EQ(highlights.size(), 2U);
    for (const Value& highlight : highlights) {
        EXPECT_GE(highlight["score"].get<int>(), 1);
        EXPECT_LE(highlight["score"].get<int>(), 5);
    }
    EXPECT_EQ(highlights[0]["atSeconds"].get<double>() < 5.0, true);

    const fs::path silent_film = app_.dir / "muet.mp4";
    // A three-second test-pattern video with no audio stream, which the detector must refuse with
    // its message.
    zv::test::run_ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=2:duration=3", "-c:v", "mpeg4", silent_film.string()});
    const auto silent = run_managed("detect_video_highlights", Value{{"path", silent_film.string()}});
    EXPECT_EQ(silent.status, "error");
    EXPECT_EQ(silent.error_message.value_or(""), "Aucune piste audio dans ce fichier.");
}

}  // namespace
}  // namespace zv::commands
