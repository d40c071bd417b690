/*
 * Tests capture-time parsing, the grouping of dated photos into labelled phases and the holes
 * between them, the JSON summary of a day, and the reading of capture dates from the photos of a
 * folder. Records built in memory go straight into analyze_day_coverage. For files,
 * list_folder_photos or build_folder_media_entries produce the entries that read_capture_dates
 * then opens, with any worker count. The fixture writes EXIF-bearing JPEG and TIFF-like RAW bytes
 * into a temporary directory. Several cases replace files with symbolic links after listing to
 * check that reading refuses them.
 */
#include "imaging/coverage.hpp"

#include "imaging/capture_fixtures.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;
using capture_test::as_text;
using capture_test::jpeg_captured_at;
using ::testing::StartsWith;

// Every record gets the same file name because coverage depends only on the times.
std::vector<CaptureRecord> dated(std::initializer_list<const char*> times) {
    std::vector<CaptureRecord> records;
    for (const char* time : times) records.push_back(CaptureRecord{"p.jpg", std::string(time)});
    return records;
}

// Collects the phase labels in summary order so whole label sequences can be compared.
std::vector<std::string> labels(const CoverageSummary& summary) {
    std::vector<std::string> out;
    for (const CoveragePhase& phase : summary.phases) out.push_back(phase.label);
    return out;
}

// Only YYYY-MM-DD HH:MM:SS with a real calendar date and a valid time parses. 2024-02-29 is a leap
// day, 2023-02-29 is not. The EXIF colon form, a missing seconds field, a T separator, a zone
// suffix, leading space, all-zero dates and empty text are all refused.
TEST(CaptureTimes, ParseOnlyTheWholeLayoutOfDatesThatExist) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {"2024-06-15 14:03:27", true},   {"2024-02-29 23:59:59", true},  {"2023-02-29 10:00:00", false},
        {"2024:06:15 14:03:27", false},  {"2024-06-15 14:03", false},    {"2024-06-15T14:03:27", false},
        {"2024-06-15 24:00:00", false},  {"2024-06-15 14:60:00", false}, {"2024-06-15 14:03:27+02:00", false},
        {" 2024-06-15 14:03:27", false}, {"0000-00-00 00:00:00", false}, {"", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_capture_time(c.text);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.text;
        if (parsed) {
            // A parsed time formats back to exactly its input, so parsing loses nothing.
            EXPECT_EQ(format_capture_time(*parsed), c.text);
        }
    }
}

// The cases pin the label edges: 10:59:59 is Préparatifs and 11:00:00 is Cérémonie. 14:00 and
// 15:30 are Cocktail / Vin d'honneur, 17:00 and 19:59:59 are Repas, and 20:00 is Soirée. A run
// past midnight is labelled by its midpoint on the next day.
TEST(DayCoverage, NamesEachRunAfterTheTimeOfDayAtItsMiddle) {
    const struct {
        std::vector<CaptureRecord> records;
        std::vector<std::string> labels;
    } cases[] = {
        {dated({"2024-06-15 15:30:00"}), {"Cocktail / Vin d'honneur"}},
        {dated({"2024-06-15 11:00:00"}), {"Cérémonie"}},
        {dated({"2024-06-15 20:00:00"}), {"Soirée"}},
        {dated({"2024-06-15 19:59:59"}), {"Repas"}},
        {dated({"2024-06-15 10:59:59"}), {"Préparatifs"}},
        {dated({"2024-06-15 14:00:00"}), {"Cocktail / Vin d'honneur"}},
        {dated({"2024-06-15 17:00:00"}), {"Repas"}},
        // Midpoint 10:55 although the run ends after 11:00.
        {dated({"2024-06-15 10:30:00", "2024-06-15 10:55:00", "2024-06-15 11:20:00"}), {"Préparatifs"}},
        // Midpoint 10:59:59.5: the half second is dropped.
        {dated({"2024-06-15 10:59:59", "2024-06-15 11:00:00"}), {"Préparatifs"}},
        // Across midnight in one run: the midpoint at 00:05 of the next day.
        {dated({"2024-06-15 23:50:00", "2024-06-16 00:20:00"}), {"Préparatifs"}},
    };
    for (const auto& c : cases) {
        // The first record's time is streamed to identify the failing case.
        EXPECT_EQ(labels(analyze_day_coverage(c.records)), c.labels) << *c.records.front().captured_at;
    }
}

// The cases show where the thresholds fall: a gap of 40 min 59 s keeps one run while 41 min splits
// it. Likewise 60 min 59 s records no hole while 61 min records one.
TEST(DayCoverage, SplitsRunsAfterFortyMinutesAndRecordsHolesAfterAnHour) {
    const struct {
        const char* second;
        std::size_t phases;
        std::size_t holes;
    } cases[] = {
        {"2024-06-15 12:40:59", 1, 0},
        {"2024-06-15 12:41:00", 2, 0},
        {"2024-06-15 13:00:59", 2, 0},
        {"2024-06-15 13:01:00", 2, 1},
    };
    for (const auto& c : cases) {
        const CoverageSummary summary = analyze_day_coverage(dated({"2024-06-15 12:00:00", c.second}));
        EXPECT_EQ(summary.phases.size(), c.phases) << c.second;
        EXPECT_EQ(summary.holes.size(), c.holes) << c.second;
    }
    const CoverageSummary hole = analyze_day_coverage(dated({"2024-06-15 12:00:00", "2024-06-15 13:01:00"}));
    ASSERT_EQ(hole.holes.size(), 1u);
    // 12:00:00 to 13:01:00 gives a hole of 61 minutes.
    EXPECT_EQ(hole.holes[0].minutes, 61);
}

// Sorted, the six valid times run 12:00, 12:10, 18:00, 18:30, 23:55 and 00:30 on the next day,
// giving a span of 750 minutes. The 350 min and 325 min gaps split them into three phases of two
// photos, labelled at midpoints 12:05, 18:15 and 00:12:30. The malformed and zone-suffixed times
// count as undated, beside the one with no time, so undated is 3 out of 9.
TEST(DayCoverage, SortsTheTimesAndWritesTheWholeSummary) {
    // Out of order, one undated, one malformed, one with a zone suffix, across midnight.
    std::vector<CaptureRecord> records = dated({"2024-06-15 18:30:00", "2024-06-15 12:10:00", "2024-06-16 00:30:00",
                                                "2024-06-15 12:00:00", "2024-06-15 18:00:00", "2024-06-15 23:55:00"});
    records.push_back(CaptureRecord{"sans.jpg", std::nullopt});
    records.push_back(CaptureRecord{"mal.jpg", std::string("2024:06:15 12:05:00")});
    records.push_back(CaptureRecord{"zone.jpg", std::string("2024-06-15 12:05:00+02:00")});
    // Each hole names the phases on either side, joined by an arrow, in the between field.
    EXPECT_EQ(
        json::write_record(analyze_day_coverage(records)),
        R"({"total":9,"dated":6,"undated":3,"start":"2024-06-15 12:00:00","end":"2024-06-16 00:30:00",)"
        R"("spanMinutes":750,"phases":[)"
        R"({"label":"Cérémonie","start":"2024-06-15 12:00:00","end":"2024-06-15 12:10:00","minutes":10,"count":2},)"
        R"({"label":"Repas","start":"2024-06-15 18:00:00","end":"2024-06-15 18:30:00","minutes":30,"count":2},)"
        R"({"label":"Préparatifs","start":"2024-06-15 23:55:00","end":"2024-06-16 00:30:00","minutes":35,"count":2}],)"
        R"("holes":[{"start":"2024-06-15 12:10:00","end":"2024-06-15 18:00:00","minutes":350,)"
        R"("between":"Cérémonie → Repas"},{"start":"2024-06-15 18:30:00","end":"2024-06-15 23:55:00",)"
        R"("minutes":325,"between":"Repas → Préparatifs"}]})");
}

// Without any dated record, start and end are null and span, phases and holes stay empty, while
// total and undated still count the records. A single dated photo forms one zero-minute phase
// whose start equals its end.
TEST(DayCoverage, AnUndatedOrEmptyFolderGivesAnEmptySummary) {
    for (const auto& records : {std::vector<CaptureRecord>{}, std::vector<CaptureRecord>{{"a.jpg", std::nullopt}}}) {
        const CoverageSummary summary = analyze_day_coverage(records);
        EXPECT_EQ(summary.total, records.size());
        EXPECT_EQ(summary.undated, records.size());
        EXPECT_EQ(summary.dated, 0u);
        EXPECT_EQ(summary.start, std::nullopt);
        EXPECT_EQ(summary.end, std::nullopt);
        EXPECT_EQ(summary.span_minutes, 0);
        EXPECT_TRUE(summary.phases.empty());
        EXPECT_TRUE(summary.holes.empty());
    }
    const CoverageSummary one = analyze_day_coverage(dated({"2024-06-15 15:30:00"}));
    EXPECT_EQ(one.start, one.end);
    EXPECT_EQ(one.span_minutes, 0);
    ASSERT_EQ(one.phases.size(), 1u);
    EXPECT_EQ(one.phases[0].count, 1u);
    EXPECT_EQ(one.phases[0].minutes, 0);
}

// Writes fixture bytes under the temporary directory, which lives as long as each test.
class CaptureDates : public ::testing::Test {
protected:
    fs::path write(std::string_view name, const capture_test::Bytes& bytes) const {
        return dir_.write(name, as_text(bytes));
    }

    zv::test::TempDir dir_;
};

// The folder holds five photo extensions in mixed case plus a .mov that is not listed, so six
// photos come out and index 3 is d.CR2. That RAW is padded to 4096 bytes and typed photo_raw.
// e.NEF has its TIFF directory at byte 300,000, past the first 262,144 bytes read, so it gets no
// date. g.jpg has hour 25 and gets none either. Colon EXIF dates come out in dash form.
TEST_F(CaptureDates, ReadsThePhotosOfTheFolderFromTheirFirst256KiB) {
    write("jour/a.jpg", jpeg_captured_at("2024:06:15 14:03:27"));
    write("jour/b.JPG", jpeg_captured_at(std::nullopt));
    // The camera's zone is not applied: the time stays as recorded.
    write("jour/c.jpeg", jpeg_captured_at("2024:06:15 16:00:00", "+09:00"));
    write("jour/d.CR2", capture_test::raw_captured_at("2024:06:15 18:00:00"));
    write("jour/e.NEF", capture_test::raw_captured_at("2024:06:15 19:00:00", 300'000, 400'000));
    dir_.write("jour/f.mov", "pas une photo");
    write("jour/g.jpg", jpeg_captured_at("2024:06:15 25:00:00"));

    const auto photos = list_folder_photos(dir_ / "jour");
    ASSERT_TRUE(photos.has_value()) << photos.error();
    ASSERT_EQ(photos->size(), 6u);
    EXPECT_EQ(json::write_record(photos->at(3).entry),
              R"({"path":")" + platform::display_path(dir_ / "jour" / "d.CR2") +
                  R"(","fileName":"d.CR2","mediaType":"photo_raw","sizeBytes":4096})");

    const auto records = read_capture_dates(*photos);
    ASSERT_TRUE(records.has_value()) << records.error();
    std::vector<std::optional<std::string>> times;
    for (const CaptureRecord& record : *records) times.push_back(record.captured_at);
    EXPECT_EQ(times,
              (std::vector<std::optional<std::string>>{"2024-06-15 14:03:27", std::nullopt, "2024-06-15 16:00:00",
                                                       "2024-06-15 18:00:00", std::nullopt, std::nullopt}));
}

// A listed path that does not exist, or is a symbolic link, makes building the entries fail. A
// photo swapped for a link after listing makes read_capture_dates fail with that photo's displayed
// path as the message prefix.
TEST_F(CaptureDates, APhotoThatCannotBeOpenedFailsTheWholeReading) {
    const fs::path good = write("jour/a.jpg", jpeg_captured_at("2024:06:15 14:03:27"));
    const fs::path other = write("ailleurs/b.jpg", jpeg_captured_at("2024:06:15 14:03:27"));
    auto photos = build_folder_media_entries(dir_.path(), {good, dir_ / "jour" / "lien.jpg"});
    ASSERT_FALSE(photos.has_value());  // the missing file has no size

    fs::create_symlink(other, dir_ / "jour" / "lien.jpg");
    photos = build_folder_media_entries(dir_.path(), {good, dir_ / "jour" / "lien.jpg"});
    ASSERT_FALSE(photos.has_value()) << "a link is never sized, so never read either";
    EXPECT_EQ(photos.error(), platform::display_path(dir_ / "jour" / "lien.jpg") + " : Fichier spécial ou lien refusé");

    // An entry listed while it was a photo and replaced by a link before its reading.
    photos = build_folder_media_entries(dir_.path(), {good, other});
    ASSERT_TRUE(photos.has_value()) << photos.error();
    fs::remove(other);
    fs::create_symlink(good, other);
    const auto records = read_capture_dates(*photos);
    ASSERT_FALSE(records.has_value());
    EXPECT_THAT(records.error(), StartsWith(platform::display_path(other) + " : "));
}

// The records, and the photo named when reading fails, are those of one reading after the other.
TEST_F(CaptureDates, ManyWorkersReadWhatOneReads) {
    std::vector<fs::path> replaced;
    for (int i = 0; i < 14; ++i) {
        // For i = 13 this gives 2024:06:15 13:01:00, so the times vary across files.
        const std::string time = "2024:06:15 1" + std::to_string(i % 10) + ":0" + std::to_string(i % 6) + ":00";
        const fs::path photo = write("jour/p" + std::to_string(10 + i) + ".jpg",
                                     jpeg_captured_at(i % 4 == 3 ? std::nullopt : std::optional<std::string>(time)));
        if (i == 6 || i == 11) replaced.push_back(photo);
    }
    dir_.write("jour/film.mov", "pas une photo");
    const auto photos = list_folder_photos(dir_ / "jour");
    ASSERT_TRUE(photos.has_value()) << photos.error();
    // Flattens a result into comparable text, with a failure becoming a single error entry.
    const auto as_texts = [](const std::expected<std::vector<CaptureRecord>, std::string>& records) {
        if (!records) return std::vector<std::string>{"error: " + records.error()};
        std::vector<std::string> texts;
        for (const CaptureRecord& record : *records) {
            texts.push_back(record.file_name + " " + record.captured_at.value_or("-"));
        }
        return texts;
    };

    // The second argument is the worker count; one worker gives the reference order.
    const auto alone = as_texts(read_capture_dates(*photos, 1));
    ASSERT_EQ(alone.size(), 14U);
    EXPECT_EQ(alone[3], "p13.jpg -");
    for (const std::size_t workers : {2U, 5U, 32U}) {
        EXPECT_EQ(as_texts(read_capture_dates(*photos, workers)), alone) << workers << " workers";
    }

    // Two photos replaced by links once listed: the first of them in order is named.
    for (const fs::path& photo : replaced) {
        fs::remove(photo);
        fs::create_symlink(dir_ / "jour" / "p10.jpg", photo);
    }
    const auto refused = as_texts(read_capture_dates(*photos, 1));
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_THAT(refused[0], StartsWith("error: " + platform::display_path(replaced[0]) + " : "));
    for (const std::size_t workers : {2U, 5U, 32U}) {
        EXPECT_EQ(as_texts(read_capture_dates(*photos, workers)), refused) << workers << " workers";
    }
}

// A folder with only a video lists successfully as empty. A directory link inside it makes the
// whole listing fail with the Inventaire incomplet prefix rather than being skipped.
TEST_F(CaptureDates, AFolderWithALinkOrWithoutPhotosIsListedStrictly) {
    dir_.write("videos/a.mov", "film");
    const auto none = list_folder_photos(dir_ / "videos");
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->empty());

    fs::create_directories(dir_ / "ailleurs");
    fs::create_directory_symlink(dir_ / "ailleurs", dir_ / "videos" / "lien");
    const auto refused = list_folder_photos(dir_ / "videos");
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error(), StartsWith("Inventaire incomplet : "));
}

}  // namespace
}  // namespace zv::imaging
