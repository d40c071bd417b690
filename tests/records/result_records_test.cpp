// The JSON forms of the records that commands give back, byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "records/backup_manifest.hpp"
#include "records/dashboard.hpp"
#include "records/history.hpp"
#include "records/media_ratings.hpp"
#include "records/progress.hpp"
#include "records/studio_records.hpp"
#include "records/tool_results.hpp"

namespace {

using zv::json::to_value;
using zv::json::write_record;
using zv::json::write_value;
using namespace zv::records;

TEST(ResultRecordsTest, HistoryPagesAndDetailsKeepJsonTextAsStrings) {
    // An empty page writes an empty items array and null for nextOffset: an absent optional is
    // written as null, not left out.
    EXPECT_EQ(write_record(ProjectOperationPage{}), R"({"items":[],"nextOffset":null})");

    // Fields are written in declared order under camelCase keys, as the expected text shows.
    const ProjectOperation listed{"op-1",       "secure_card_backup", "run_backup", "done", "2025-06-21T10:00:00+02:00",
                                  std::nullopt, std::nullopt};
    EXPECT_EQ(write_record(ProjectOperationPage{{listed}, 50}),
              R"({"items":[{"id":"op-1","moduleName":"secure_card_backup","operationType":"run_backup",)"
              R"("status":"done","startedAt":"2025-06-21T10:00:00+02:00","finishedAt":null,"summaryJson":null}],)"
              R"("nextOffset":50})");

    ProjectOperation detailed = listed;
    // summaryJson holds JSON text as a plain string, so its quotes are escaped in the output
    // rather than nested as an object.
    detailed.summary_json = R"({"failed":0})";
    // The parameters text holds two backslash characters. Written as a JSON string, each one is
    // escaped, so four appear in the output.
    EXPECT_EQ(write_record(ProjectOperationDetail{detailed, R"({"source":"C:\\DCIM"})", std::nullopt, "/j.jsonl"}),
              R"({"operation":{"id":"op-1","moduleName":"secure_card_backup","operationType":"run_backup",)"
              R"("status":"done","startedAt":"2025-06-21T10:00:00+02:00","finishedAt":null,)"
              R"("summaryJson":"{\"failed\":0}"},"parametersJson":"{\"source\":\"C:\\\\DCIM\"}",)"
              R"("errorMessage":null,"logPath":"/j.jsonl"})");

    const ProjectReport report{"r-1", "delivery_check", "Vérification livraison — conforme", std::nullopt,
                               "2025-06-22T09:00:00+02:00"};
    EXPECT_EQ(write_record(ProjectReportDetail{report, "{}"}),
              R"({"report":{"id":"r-1","reportType":"delivery_check","title":"Vérification livraison — conforme",)"
              R"("filePath":null,"createdAt":"2025-06-22T09:00:00+02:00"},"contentJson":"{}"})");
}

TEST(ResultRecordsTest, DashboardWritesEveryCountAndNestedRecordInOrder) {
    // Even the default summary writes every count, the nested deliveries record and both empty
    // lists, in declared order rather than sorted.
    EXPECT_EQ(write_record(DashboardSummary{}),
              R"({"activeProjects":0,"cardsToWatch":0,"pendingExports":0,"deliveries":{"neverChecked":0,)"
              R"("nonConformant":0,"partial":0,"stale":0,"failed":0,"conformant":0,"unknown":0,"checking":0},)"
              R"("recentProjects":[],"deliveryAttention":[]})");

    DashboardSummary summary;
    summary.active_projects = 1;
    summary.deliveries.never_checked = 1;
    summary.recent_projects.push_back(
        {"p-1", "Léa & Tom", "Léa & Tom", "2025-06-21", "", "", "", "/m", "2025-01-01T00:00:00+01:00", "active"});
    summary.delivery_attention.push_back({"p-1", "Léa & Tom", "never_checked", std::nullopt, std::nullopt});
    EXPECT_EQ(
        write_record(summary),
        R"({"activeProjects":1,"cardsToWatch":0,"pendingExports":0,"deliveries":{"neverChecked":1,)"
        R"("nonConformant":0,"partial":0,"stale":0,"failed":0,"conformant":0,"unknown":0,"checking":0},)"
        R"("recentProjects":[{"id":"p-1","name":"Léa & Tom","coupleName":"Léa & Tom","eventDate":"2025-06-21",)"
        R"("location":"","eventType":"","packageName":"","mainFolder":"/m","createdAt":"2025-01-01T00:00:00+01:00",)"
        R"("status":"active"}],"deliveryAttention":[{"projectId":"p-1","name":"Léa & Tom",)"
        R"("status":"never_checked","checkedAt":null,"reportId":null}]})");
}

TEST(ResultRecordsTest, StudioRecordsCarriedWholeByReplies) {
    EXPECT_EQ(write_record(FollowupClient{"c-1", "Léa", "2025-06-21", "+33 6", "", "{}", "2025-01-01T00:00:00+01:00"}),
              R"({"id":"c-1","coupleName":"Léa","eventDate":"2025-06-21","phone":"+33 6","notes":"",)"
              R"("stepsJson":"{}","createdAt":"2025-01-01T00:00:00+01:00"})");
    EXPECT_EQ(
        write_record(WorkspaceDraft{1, 3, R"({"slides":[]})", "2025-01-01T00:00:00+01:00"}),
        R"({"documentVersion":1,"revision":3,"contentJson":"{\"slides\":[]}","updatedAt":"2025-01-01T00:00:00+01:00"})");
}

TEST(ResultRecordsTest, ProgressPayloadIsCompactInDeclaredOrder) {
    EXPECT_EQ(serialize_progress_payload({}), R"({"done":0,"total":0,"currentName":""})");
    // The largest u64 total is written as an exact integer, and the backslash and quotes in the
    // name are escaped.
    EXPECT_EQ(serialize_progress_payload({2, 18446744073709551615ULL, "DCIM\\IMG \"1\".CR3"}),
              R"({"done":2,"total":18446744073709551615,"currentName":"DCIM\\IMG \"1\".CR3"})");
    // Pins the number of progress event names, so adding or removing one means this count must
    // change.
    EXPECT_EQ(kProgressEventNames.size(), 9U);
}

TEST(ResultRecordsTest, MeasuredEntriesAddTheirMeasureAfterTheFourCommonKeys) {
    // The four common keys come from the nested first record, and the entry's own measure follows
    // them.
    const BrandEntry brand{{"/g/a.jpg", "a.jpg", "photo", 0}, {10, 20, 30, 40}, 87};
    EXPECT_EQ(write_record(brand),
              R"({"path":"/g/a.jpg","fileName":"a.jpg","mediaType":"photo","sizeBytes":0,)"
              R"("traits":{"brightness":10,"saturation":20,"contrast":30,"warmth":40},"brandScore":87})");
    // As the value a long command hands over, every object's keys sort by bytes.
    EXPECT_EQ(write_value(to_value(brand)),
              R"({"brandScore":87,"fileName":"a.jpg","mediaType":"photo","path":"/g/a.jpg","sizeBytes":0,)"
              R"("traits":{"brightness":10,"contrast":30,"saturation":20,"warmth":40}})");

    EXPECT_EQ(write_record(AlbumPlanEntry{{"/g/b", "b", "unknown", 5}, 71}),
              R"({"path":"/g/b","fileName":"b","mediaType":"unknown","sizeBytes":5,"technical":71})");
    EXPECT_EQ(write_record(PortfolioEntry{{"/g/c.png", "c.png", "photo", 9}, {4000, 3000, 80, 70, 90, 60, 75}}),
              R"({"path":"/g/c.png","fileName":"c.png","mediaType":"photo","sizeBytes":9,"scores":{"width":4000,)"
              R"("height":3000,"sharpness":80,"exposure":70,"resolution":90,"ratio":60,"technical":75}})");
    EXPECT_EQ(write_record(HeroShotEntry{{"/g/d.tif", "d.tif", "photo", 1},
                                         {6000, 4000, "landscape", 88, 77, "left", 35, true, false}}),
              R"({"path":"/g/d.tif","fileName":"d.tif","mediaType":"photo","sizeBytes":1,"analysis":{"width":6000,)"
              R"("height":4000,"orientation":"landscape","heroScore":88,"technical":77,"textZone":"left",)"
              R"("textSpace":35,"recommendDesktop":true,"recommendMobile":false}})");
}

TEST(ResultRecordsTest, ExportSummariesCarryTheirIssues) {
    const ExportIssue issue{"/in/a.jpg", "/out/a.jpg", "COPY_FAILED", "Permission denied (os error 13)", "/in/a.jpg"};
    // The expected text is split over raw literals. The middle one uses the x delimiter because
    // its content holds a closing parenthesis followed by a quote, which would end a plain raw
    // literal early.
    EXPECT_EQ(write_record(ExportSummary{"/out", 1, 1, {issue}, std::nullopt}),
              R"({"destDir":"/out","copied":1,"failed":1,"errors":[{"source":"/in/a.jpg","target":"/out/a.jpg",)"
              R"x("code":"COPY_FAILED","message":"Permission denied (os error 13)","path":"/in/a.jpg"}],)x"
              R"("manifestError":null})");
    // An album summary carries a chapters count and has no manifestError key.
    EXPECT_EQ(write_record(AlbumExportSummary{"/out", 0, 0, 0, {}}),
              R"({"destDir":"/out","copied":0,"failed":0,"chapters":0,"errors":[]})");
}

TEST(ResultRecordsTest, MediaExifWritesEveryKeyNullWhenAbsent) {
    // Absent optional fields are all written as null, so every key is present, in a fixed order.
    EXPECT_EQ(write_record(MediaExif{}),
              R"({"cameraMake":null,"cameraModel":null,"lens":null,"capturedAt":null,"width":null,"height":null,)"
              R"("iso":null,"exposure":null,"aperture":null,"focalLength":null})");
    MediaExif exif;
    exif.camera_make = "Canon";
    exif.width = 6000;
    exif.iso = 100;
    exif.exposure = "1/250";
    EXPECT_EQ(write_record(exif),
              R"({"cameraMake":"Canon","cameraModel":null,"lens":null,"capturedAt":null,"width":6000,"height":null,)"
              R"("iso":100,"exposure":"1/250","aperture":null,"focalLength":null})");
}

TEST(ResultRecordsTest, RestorePreviewEscapesThePathOfItsFolder) {
    // drafts is -1 and must come out unchanged as a signed count.
    const RestorePreview preview{
        R"(D:\Sauvegardes\studio-backup-"1")", "2025-06-21T10:00:00+02:00", 4, 12, -1, 2, std::string(64, 'a')};
    // The backslashes and quotes of the folder path are escaped in directory.
    EXPECT_EQ(serialize_restore_preview(preview),
              R"({"directory":"D:\\Sauvegardes\\studio-backup-\"1\"","createdAt":"2025-06-21T10:00:00+02:00",)"
              R"("schemaVersion":4,"projects":12,"drafts":-1,"journals":2,"sha256":")" +
                  std::string(64, 'a') + R"("})");
}

TEST(ResultRecordsTest, RatingsComeOutInByteOrderOfTheirPaths) {
    EXPECT_EQ(serialize_media_ratings({}), "{}");
    // Keys are ordered by bytes, whatever the input order, so Z.jpg comes before a.jpg because an
    // uppercase letter has a lower byte value.
    EXPECT_EQ(serialize_media_ratings({{"b.jpg", 3}, {"a.jpg", 0}, {"Z.jpg", 5}}),
              R"({"Z.jpg":5,"a.jpg":0,"b.jpg":3})");
}

}  // namespace
