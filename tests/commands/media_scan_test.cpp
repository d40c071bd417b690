/*
 * Exercises the scan_media_folder long command and read_media_exif against a catalogue database.
 * The fixture's constructor creates a managed operation for project p1 and marks it running, so
 * every scan runs as that operation and writes its summary there. put16, put32, claiming_block and
 * jpeg_claiming build a little-endian Exif-style block that claims a camera model and sides,
 * either alone as a RAW-like file or inside a small real JPEG. The tests check scan counts and
 * history, separate rows for folders whose names differ only by case, and the status a media row
 * gets after reading its Exif.
 */
#include "commands/media_scan.hpp"

#include "app/command_table.hpp"

#include "core/scan_inventory.hpp"
#include "db/operations.hpp"
#include "imaging/jpeg_encode.hpp"
#include "json/record.hpp"
#include "operation_fixture.hpp"
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Writes the low two bytes least significant first; for example 0x0100 becomes 00 01.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, which keeps the whole value little-endian.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A little-endian block whose primary directory holds the model, an inline width and height (the
// sides the file claims), and nothing else.
std::string claiming_block(std::string_view model, std::uint16_t width, std::uint16_t height) {
    // The little-endian header is followed by the offset of the first directory, 8, which is right
    // after the header, and then its count of three entries.
    std::string block("II*\0", 4);
    put32(block, 8);
    put16(block, 3);
    // 50 = 8 header bytes + 2 count bytes + three 12-byte entries + 4 bytes of next-directory
    // offset, so the model text sits right after the directory.
    const std::uint32_t model_at = 8 + 2 + 3 * 12 + 4;
    // Width and height are one value each, stored inline in the 4-byte value field of the entry.
    put16(block, 0x0100), put16(block, 3), put32(block, 1), put32(block, width);
    put16(block, 0x0101), put16(block, 3), put32(block, 1), put32(block, height);
    // The model count includes its closing NUL, and its value is an offset to the text rather than
    // the text itself.
    put16(block, 0x0110), put16(block, 2), put32(block, static_cast<std::uint32_t>(model.size() + 1)),
        put32(block, model_at);
    // A zero next-directory offset ends the chain.
    put32(block, 0);
    block += model;
    block.push_back('\0');
    return block;
}

std::string jpeg_claiming(std::string_view model, std::uint16_t width, std::uint16_t height) {
    // The real picture is 8 by 6, so any other sides in the result must have come from the block.
    const imaging::RgbImage picture{8, 6, std::vector<std::uint8_t>(8 * 6 * 3, 120)};
    const auto encoded = imaging::encode_jpeg(picture, 90);
    if (!encoded) throw std::runtime_error(encoded.error());
    const std::string block = claiming_block(model, width, height);
    // The segment length counts its own two length bytes, the six "Exif\0\0" bytes and the block,
    // hence block size + 8.
    const std::size_t length = block.size() + 8;
    // The marker comes first, then the length high byte first, as JPEG segment lengths are
    // big-endian.
    std::string segment{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    segment += std::string("Exif\0\0", 6) + block;
    std::string file(encoded->begin(), encoded->end());
    // Inserting at offset 2 places the segment right after the two-byte start-of-image marker.
    file.insert(2, segment);
    return file;
}

class MediaCommands : public ::testing::Test {
protected:
    MediaCommands() {
        // The lock is taken even if poisoned, and it is released when the constructor ends, before
        // any test runs.
        auto held = app_.state.catalogue->lock_ignoring_poison();
        const auto created =
            db::create_managed_operation(database(held), "req-1", "scan_media_folder", Value{{"folder", "x"}}, "p1");
        if (!created) throw std::runtime_error(created.error());
        operation_id_ = created->operation.id;
        // The operation must be running before a scan can report to it; a failure throws so no
        // test runs without one.
        if (!db::mark_operation_running(database(held), operation_id_)) throw std::runtime_error("not running");
    }

    db::OperationOutcome scan(const fs::path& folder, std::optional<std::string> project = "p1") {
        // The body comes from the app's command table, so this runs the real scan and not a test
        // body.
        return run_long_command(app_.context(), operation_id_, std::move(project),
                                app::find_long_command("scan_media_folder"), Value{{"folder", folder.string()}});
    }

    std::string id_of(std::string_view name) {
        const std::string quoted =
            app_.quoted("SELECT id FROM media_files WHERE file_name='" + std::string(name) + "'");
        // quoted returns SQL-quoted text, and the substring drops its surrounding single quotes;
        // the name must hold no quote and match one row.
        return quoted.substr(1, quoted.size() - 2);
    }

    test::Application app_;
    std::string operation_id_;
};

TEST_F(MediaCommands, AScanRecordsTheFolderOnItsOperation) {
    app_.dir.write("rushs/a.jpg", "a");
    app_.dir.write("rushs/b.mov", "b");
    const auto summary = scan(app_.dir / "rushs");
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ((*summary)["total"], 2);
    EXPECT_EQ((*summary)["byType"], (Value{{"photo", 1}, {"video", 1}}));
    EXPECT_EQ((*summary)["complete"], true);
    // The scan moves the operation to module media_hub and records one media_scans row with two
    // inserted files.
    EXPECT_EQ(app_.quoted("SELECT module_name FROM operations WHERE id='" + operation_id_ + "'"), "'media_hub'");
    EXPECT_EQ(app_.quoted("SELECT json_extract(summary_json,'$.inserted') FROM operations"), "2");
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM media_scans"), "1");

    const auto without_project = scan(app_.dir / "rushs", std::nullopt);
    EXPECT_EQ(without_project, std::unexpected(std::string(kProjectRequiredMessage)));
}

// Where "Rushes" and "rushes" are two folders, each keeps its own rows: the scan of one neither
// gives its files' sizes and checksums to the rows of the other nor marks the other's files missing.
TEST_F(MediaCommands, TwoFoldersWhoseNamesDifferOnlyByCaseKeepTheirOwnRows) {
    // Where the file system ignores case, both spellings are one folder, so the test cannot apply.
    if (platform::names_compare_without_case()) GTEST_SKIP() << "one folder here under both spellings";
    const fs::path upper_a = app_.dir.write("w/Rushes/a.jpg", "contenu de Rushes");
    const fs::path only_in_upper = app_.dir.write("w/Rushes/only_in_A.jpg", "seulement ici");
    const fs::path lower_a = app_.dir.write("w/rushes/a.jpg", "autre contenu, autre taille");
    const auto counts = [](const db::OperationOutcome& summary) {
        // A failed scan shows its error text in place of the counts.
        if (!summary) return summary.error();
        return (*summary)["inserted"].dump() + " " + (*summary)["alreadyKnown"].dump() + " " +
               (*summary)["updated"].dump() + " " + (*summary)["missing"].dump() + " " + (*summary)["complete"].dump();
    };
    // inserted, alreadyKnown, updated, missing, complete
    EXPECT_EQ(counts(scan(app_.dir / "w" / "Rushes")), "2 0 0 0 true");
    EXPECT_EQ(counts(scan(app_.dir / "w" / "rushes")), "1 0 0 0 true");
    EXPECT_EQ(counts(scan(app_.dir / "w" / "Rushes")), "0 2 0 0 true");
    EXPECT_EQ(counts(scan(app_.dir / "w" / "rushes")), "0 1 0 0 true");

    std::string expected;
    // The three rows sort by file path with Rushes before rushes, since 'R' sorts before 'r'
    // bytewise, so building expected in this order matches ORDER BY file_path.
    for (const fs::path& file : {upper_a, only_in_upper, lower_a}) {
        const auto read = core::fingerprint_media_file(file);
        ASSERT_TRUE(read.has_value()) << read.error();
        expected += read->path + " " + std::to_string(read->size) + " " + read->checksum + " 0;";
    }
    EXPECT_EQ(app_.quoted("SELECT group_concat(file_path || ' ' || size_bytes || ' ' || checksum || ' ' || missing "
                          "|| ';', '') FROM (SELECT * FROM media_files ORDER BY file_path)"),
              "'" + expected + "'");
}

TEST_F(MediaCommands, ReadingTheExifOfACataloguedFile) {
    app_.dir.write("rushs/photo.jpg", jpeg_claiming("X-T5", 6000, 4000));
    app_.dir.write("rushs/casse.jpg", "\xFF\xD8\xFF pas une image");
    app_.dir.write("rushs/brut.CR2", claiming_block("EOS R5", 6720, 4480));
    ASSERT_TRUE(scan(app_.dir / "rushs").has_value());

    // A picture that decodes: its decoded sides, not the ones it claims.
    const auto photo = read_media_exif(app_.state, id_of("photo.jpg"));
    ASSERT_TRUE(photo.has_value()) << photo.error();
    EXPECT_EQ(photo->camera_model, "X-T5");
    EXPECT_EQ(photo->width, 8u);
    EXPECT_EQ(photo->height, 6u);
    EXPECT_EQ(app_.quoted("SELECT camera_model || ' ' || width || 'x' || height || ' ' || status FROM media_files "
                          "WHERE file_name='photo.jpg'"),
              "'X-T5 8x6 imported'");

    // A RAW file is not decoded: the sides of its block.
    const auto raw = read_media_exif(app_.state, id_of("brut.CR2"));
    ASSERT_TRUE(raw.has_value()) << raw.error();
    EXPECT_EQ(raw->width, 6720u);

    // A picture that fails to decode: the row is updated first, then the command fails.
    const auto broken = read_media_exif(app_.state, id_of("casse.jpg"));
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().starts_with("Média présent, intégrité non qualifiée : ")) << broken.error();
    EXPECT_EQ(app_.quoted("SELECT status FROM media_files WHERE file_name='casse.jpg'"), "'unqualified'");
    EXPECT_EQ(app_.quoted("SELECT width FROM media_files WHERE file_name='casse.jpg'"), "NULL");
    // Repaired, it returns to imported.
    app_.dir.write("rushs/casse.jpg", jpeg_claiming("X-T5", 1, 1));
    // After the file is replaced with a decodable picture, reading again returns the row to
    // imported.
    ASSERT_TRUE(read_media_exif(app_.state, id_of("casse.jpg")).has_value());
    EXPECT_EQ(app_.quoted("SELECT status FROM media_files WHERE file_name='casse.jpg'"), "'imported'");

    // An unknown id gives its own message.
    EXPECT_EQ(read_media_exif(app_.state, "inconnu"), std::unexpected(std::string(kMediaFileUnknownMessage)));
    fs::remove(app_.dir / "rushs" / "photo.jpg");
    // Once the file is deleted, reading fails and leaves the row's earlier camera model in place.
    const auto gone = read_media_exif(app_.state, id_of("photo.jpg"));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(app_.quoted("SELECT camera_model FROM media_files WHERE file_name='photo.jpg'"), "'X-T5'");
}

}  // namespace
}  // namespace zv::commands
