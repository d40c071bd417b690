// A RAW file laid out as cameras write it, whose embedded streams all open with their Huffman
// tables (FF D8 FF C4), through the commands the RAW tiles and tools call.

#include "commands/thumbnails.hpp"

#include "imaging/raw_fixtures.hpp"
#include "operation_fixture.hpp"

#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

class RawCameraFiles : public ::testing::Test {
protected:
    // Each call takes the next request id from ++requests_, so calls within one test get distinct
    // ids: req-1, req-2 and so on.
    db::ManagedOperation operate(std::string_view command, const Value& arguments) {
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, arguments);
    }

    const imaging::raw_test::CameraRaw camera_;
    int requests_ = 0;
    test::Application app_;
    test::OperationEnds ends_{app_.events};
    const fs::path folder_ = app_.dir / "raw";
    // raw_ is declared after camera_ and app_, so both exist when this initializer writes the
    // file. Moving it above them would read members that are not yet constructed. Its parent
    // folder is folder_, which the scan and extraction take.
    const fs::path raw_ = app_.dir.write("raw/IMG_0042.CR2", imaging::raw_test::as_text(camera_.file));
};

// One RAW in the folder must give exactly one probe, and its embedded stream must count as an
// available preview.
TEST_F(RawCameraFiles, TheScanFindsThePreview) {
    const auto operation = operate("scan_raw_previews", Value{{"folder", folder_.string()}});
    EXPECT_EQ(operation.status, "done") << operation.error_message.value_or("");
    const Value probes = Value::parse(operation.summary_json.value_or("null"));
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0]["previewStatus"], "available");
    EXPECT_EQ(probes[0]["hasPreview"], true);
}

TEST_F(RawCameraFiles, TheExtractionWritesThePreviewByteForByte) {
    const fs::path out = app_.dir / "apercus";
    const auto operation = operate("extract_raw_previews", Value{{"folder", folder_.string()}, {"dest", out.string()}});
    EXPECT_EQ(operation.status, "done") << operation.error_message.value_or("");
    const Value summary = Value::parse(operation.summary_json.value_or("null"));
    EXPECT_EQ(summary["extracted"], 1);
    EXPECT_EQ(summary["noPreview"], 0);
    // The output file takes the RAW's stem with .jpg, and its bytes must equal camera_.preview
    // exactly.
    EXPECT_EQ(zv::test::read_file(out / "IMG_0042.jpg"), std::string(imaging::raw_test::as_text(camera_.preview)));
}

TEST_F(RawCameraFiles, TheTileGetsAThumbnail) {
    // The thumbnail is asked for directly, not through an operation, with media type photo_raw,
    // extension CR2 and the file's real size.
    const auto reply =
        get_media_thumbnail(app_.state, raw_.string(), "photo_raw", "CR2", camera_.file.size(), app_.dir.path());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // rfind at position 0 is a prefix test, so the reply text must begin with a JPEG data URL.
    EXPECT_EQ(reply->text.rfind("\"data:image/jpeg;base64,", 0), 0u) << reply->text.substr(0, 40);
}

}  // namespace
}  // namespace zv::commands
