// A path text holding a zero byte names no file: the system would read it only up to that byte and
// work on another path. Every command that receives a path, directly or inside a record, refuses
// such a text before its body runs; a long command ends its operation with the refusal.

#include "app/command_table.hpp"
#include "app_fixture.hpp"
#include "commands/long_command_runner.hpp"
#include "json/value.hpp"
#include "runtime/event_bus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zv::app::test {
namespace {

using json::Value;

// The refusal text that follows the argument key in both error formats: the direct one from
// dispatch and the long one from run_long_command.
constexpr std::string_view kRefused = "Chemin contenant un caractère nul refusé";

// A command that takes paths: arguments it reads without complaint, and where each path lies in
// them (a JSON pointer whose first part is the argument's key).
struct PathCommand {
    std::string_view name;
    std::string_view arguments;
    // Each pointer is tested on its own. Apart from that one zero byte the arguments pass, so the
    // refusal can only come from the zero byte.
    std::vector<std::string_view> paths;
};

// Commands answered through dispatch. save_studio_settings has two paths inside one record, and
// both refusals name the top key "settings".
const std::vector<PathCommand> kDirectCommands{
    {"check_backup_destination", R"({"source":"/s","dest":"/d"})", {"/source", "/dest"}},
    {"save_media_rating", R"({"filePath":"/s/a.jpg","rating":3,"onlyIfAbsent":false})", {"/filePath"}},
    {"save_studio_settings",
     R"({"settings":{"studioName":"S","contactEmail":"","defaultProjectFolder":"/p","defaultExportFolder":"/e",)"
     R"("exportPrefix":"studio","thumbnailCacheMb":512}})",
     {"/settings/defaultProjectFolder", "/settings/defaultExportFolder"}},
    {"export_studio_backup", R"({"parentDirectory":"/b"})", {"/parentDirectory"}},
    {"preview_studio_restore", R"({"directory":"/b"})", {"/directory"}},
    {"restore_studio_backup", R"({"directory":"/b","expectedSha256":"00"})", {"/directory"}},
    {"create_project_structure",
     R"({"input":{"coupleName":"A & B","eventDate":"2025-06-14","location":"","eventType":"","packageName":"",)"
     R"("photographer":"","videographer":"","assistants":"","hasDrone":false,"hasLiveTeaser":false,)"
     R"("hasAlbum":false,"contractLink":"","notes":"","parentDir":"/p"}})",
     {"/input/parentDir"}},
    {"create_teaser_structure",
     R"({"input":{"coupleName":"A & B","eventDate":"2025-06-14","location":"","format":"","musicNotes":"",)"
     R"("introText":"","sequencesNotes":"","hasLogo":false,"parentDir":"/p"}})",
     {"/input/parentDir"}},
    {"create_testimonial", R"({"author":"A","text":"T","tags":[],"photos":["/s/a.jpg"]})", {"/photos/0"}},
    {"get_media_thumbnail",
     R"({"filePath":"/s/a.jpg","mediaType":"photo","extension":"jpg","sizeBytes":1})",
     {"/filePath"}},
};

// Long commands run through run_long_command without a Studio. With several path keys, each key is
// replaced in turn while the others stay valid.
const std::vector<PathCommand> kLongCommands{
    {"plan_album", R"({"folder":"/s"})", {"/folder"}},
    {"export_album",
     R"({"sourceFolder":"/s","chapters":[{"name":"A","files":["/s/a.jpg"]}],"dest":"/d"})",
     {"/sourceFolder", "/chapters/0/files/0", "/dest"}},
    {"run_backup", R"({"source":"/s","destinations":["/d"]})", {"/source", "/destinations/0"}},
    {"match_before_after", R"({"before":"/b","after":"/a"})", {"/before", "/after"}},
    {"preview_before_after", R"({"before":"/b","after":"/a","layout":"side","vertical":false})", {"/before", "/after"}},
    {"export_before_after",
     R"({"before":"/b","after":"/a","dest":"/d","layout":"side","vertical":false})",
     {"/before", "/after", "/dest"}},
    {"analyze_brand", R"({"folder":"/s","profile":[50,40,60,55]})", {"/folder"}},
    {"list_folder_images", R"({"folder":"/s"})", {"/folder"}},
    {"analyze_coverage", R"({"folder":"/s"})", {"/folder"}},
    {"check_delivery", R"({"folder":"/s","preset":"photos_only"})", {"/folder"}},
    {"find_duplicates", R"({"folder":"/s"})", {"/folder"}},
    {"quarantine_duplicates",
     R"({"sourceFolder":"/s","files":["/s/a.jpg"],"quarantineDir":"/q"})",
     {"/sourceFolder", "/files/0", "/quarantineDir"}},
    {"preview_quarantine_restore", R"({"sessionDir":"/q","sourceFolder":"/s"})", {"/sessionDir", "/sourceFolder"}},
    {"restore_quarantine", R"({"sessionDir":"/q","sourceFolder":"/s"})", {"/sessionDir", "/sourceFolder"}},
    {"verify_gallery", R"({"folder":"/s"})", {"/folder"}},
    {"gallery_report", R"({"folder":"/s"})", {"/folder"}},
    {"export_gallery_report", R"({"folder":"/s","destDir":"/d"})", {"/folder", "/destDir"}},
    {"scan_media_folder", R"({"folder":"/s"})", {"/folder"}},
    {"plan_media_sort", R"({"source":"/s","dest":"/d"})", {"/source", "/dest"}},
    {"score_portfolio", R"({"folder":"/s"})", {"/folder"}},
    {"find_hero_shots", R"({"folder":"/s"})", {"/folder"}},
    {"scan_raw_previews", R"({"folder":"/s"})", {"/folder"}},
    {"extract_raw_previews", R"({"folder":"/s","dest":"/d"})", {"/folder", "/dest"}},
    {"export_selection",
     R"({"sourceFolder":"/s","files":["/s/a.jpg"],"destDir":"/d"})",
     {"/sourceFolder", "/files/0", "/destDir"}},
    {"export_ordered",
     R"({"sourceFolder":"/s","files":["/s/a.jpg"],"destDir":"/d","prefix":"p"})",
     {"/sourceFolder", "/files/0", "/destDir"}},
    {"export_testimonial", R"({"id":"t","sourceFolder":"/s","dest":"/d"})", {"/sourceFolder", "/dest"}},
    {"export_video_markers",
     R"({"destDir":"/d","markers":[{"file":"/v.mp4","start":"0","end":"1","kind":"pic","note":"","score":1}]})",
     {"/destDir", "/markers/0/file"}},
    {"detect_video_highlights", R"({"path":"/v.mp4"})", {"/path"}},
    {"plan_web_optimize", R"({"source":"/s","dest":"/d","prefix":"p"})", {"/source", "/dest"}},
    {"optimize_gallery", R"({"source":"/s","dest":"/d","preset":"web_gallery","prefix":"p"})", {"/source", "/dest"}},
};

// The arguments with the path at `pointer` written with a zero byte inside it.
Value with_zero_byte_path(std::string_view arguments, std::string_view pointer) {
    Value changed = Value::parse(arguments);
    // The explicit length of 11 keeps the zero byte and the "y" after it. The const char*
    // constructor would stop at the zero byte and store only "/studio/x".
    changed[Value::json_pointer(std::string(pointer))] = std::string("/studio/x\0y", 11);
    return changed;
}

// Gives the first part of a JSON pointer. "/chapters/0/files/0" gives "chapters", and "/folder",
// which has no further slash, gives "folder" because find returns npos.
std::string key_of(std::string_view pointer) {
    const std::string_view rest = pointer.substr(1);
    return std::string(rest.substr(0, rest.find('/')));
}

TEST(PathArguments, ADirectCommandRefusesAPathHoldingAZeroByteBeforeItsBody) {
    Studio studio;
    for (const PathCommand& command : kDirectCommands) {
        for (const std::string_view pointer : command.paths) {
            const Dispatched outcome = dispatch(studio.context, std::string(command.name),
                                                json::Payload::json(with_zero_byte_path(command.arguments, pointer)));
            // A reply must exist, showing that dispatch found the command. It must be an error
            // that names the top-level key and the command.
            ASSERT_TRUE(outcome.reply) << command.name;
            ASSERT_FALSE(outcome.reply->has_value()) << command.name << " " << pointer;
            EXPECT_EQ(outcome.reply->error(), "invalid args `" + key_of(pointer) + "` for command `" +
                                                  std::string(command.name) + "`: " + std::string(kRefused))
                << pointer;
        }
    }
    // save_studio_settings was refused for both of its paths, so the stored default project folder
    // is still empty.
    const auto settings = studio.call("get_studio_settings");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(Value::parse(*settings)["defaultProjectFolder"], "") << "nothing was stored";
}

TEST(PathArguments, ALongCommandEndsWithTheRefusalBeforeItsBody) {
    runtime::EventBus events;
    // A fresh AppState with no catalogue is used, so any failure here comes from reading the
    // arguments, before a body would touch files.
    const commands::AppContext app{commands::AppState{}, events};
    for (const PathCommand& command : kLongCommands) {
        for (const std::string_view pointer : command.paths) {
            const auto outcome = commands::run_long_command(app, "op-1", "p1", find_long_command(command.name),
                                                            with_zero_byte_path(command.arguments, pointer));
            ASSERT_FALSE(outcome.has_value()) << command.name << " " << pointer;
            EXPECT_EQ(outcome.error(), "Paramètre " + key_of(pointer) + " invalide : " + std::string(kRefused))
                << command.name << " " << pointer;
        }
    }
}

}  // namespace
}  // namespace zv::app::test
