/*
 * Dispatch tests over the command table. They cover which names are taken, how each argument kind
 * is read or refused, the exact refusal texts, missing-state errors that come before any argument,
 * replies from the bodies against a real catalogue, and which thread answers. Most tests build a
 * `Studio` and compare the reply text with the expected one. `failure` and `success` turn a reply
 * of the wrong side into labelled text, so a mismatch shows what actually came back. Tests that
 * use `bare_context` have nothing managed, so only commands without state can succeed there.
 */
#include "app_fixture.hpp"

#include "app/command_table.hpp"
#include "app/program.hpp"
#include "json/value.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::app::test {
namespace {

// The 46 directly callable names. If fewer initializers are given, `std::array` fills the rest
// with empty names, which the dispatch test then expects to be taken and fails on. More
// initializers do not compile, so the size must follow the list.
constexpr std::array<std::string_view, 46> kEveryCommand{"ping",
                                                         "check_app_update",
                                                         "install_app_update",
                                                         "open_message_link",
                                                         "list_media_files",
                                                         "save_media_rating",
                                                         "list_media_ratings",
                                                         "get_studio_settings",
                                                         "save_studio_settings",
                                                         "load_workspace_draft",
                                                         "save_workspace_draft",
                                                         "export_studio_backup",
                                                         "preview_studio_restore",
                                                         "restore_studio_backup",
                                                         "check_backup_destination",
                                                         "list_removable_volumes",
                                                         "start_managed_operation",
                                                         "get_managed_operation",
                                                         "list_managed_operations",
                                                         "retry_managed_operation_persistence",
                                                         "list_project_operations",
                                                         "get_project_operation",
                                                         "list_project_reports",
                                                         "get_project_report",
                                                         "get_project",
                                                         "list_projects",
                                                         "create_project_structure",
                                                         "create_teaser_structure",
                                                         "list_memory_cards",
                                                         "create_memory_card",
                                                         "update_memory_card",
                                                         "record_card_backup",
                                                         "record_card_error",
                                                         "delete_memory_card",
                                                         "list_testimonials",
                                                         "create_testimonial",
                                                         "delete_testimonial",
                                                         "list_followup_clients",
                                                         "create_followup_client",
                                                         "update_followup_steps",
                                                         "delete_followup_client",
                                                         "get_dashboard_summary",
                                                         "list_web_presets",
                                                         "list_delivery_presets",
                                                         "get_media_thumbnail",
                                                         "read_media_exif"};

// On a success this gives "success: " plus the reply text, so comparing it with an expected error
// shows the unexpected success. `success` mirrors it for errors.
std::string failure(const CommandReply& reply) { return reply ? "success: " + *reply : reply.error(); }
std::string success(const CommandReply& reply) { return reply ? *reply : "failure: " + reply.error(); }

TEST(DispatchNames, DeclinesEveryOtherNameWithoutAnswering) {
    // "ping" (4 bytes) is the shortest name and "retry_managed_operation_persistence" (35) the
    // longest, so the 3- and 36-byte names sit just outside that range. The embedded NUL checks
    // that the whole length is compared, not a C string. The last name has the shape of a host
    // call and must be left to the host.
    const std::string names[] = {
        "",
        "pin",                                   // 3 bytes
        "retry_managed_operation_persistences",  // 36 bytes
        "Ping",
        "ping ",
        " ping",
        "PING",
        "list_project",  // a prefix of a command
        "list_projectsX",
        std::string("ping\0", 5),
        "\xff\xfe\x80ping",  // not UTF-8
        "host:dialog_open",
    };
    for (const std::string& name : names) {
        // A declined call gets no answer at all, so `dispatch` does not wait for one and the count
        // stays zero.
        const auto outcome = dispatch(bare_context(), name, "{}");
        EXPECT_FALSE(outcome.handled) << name;
        EXPECT_EQ(outcome.answers, 0u) << name;
    }
}

TEST(DispatchNames, EveryCommandIsTakenAndAnsweredOnce) {
    // With setup done, an empty object still fails the arguments of many commands, but every
    // command must take the call and answer exactly once.
    Studio studio;
    for (const std::string_view name : kEveryCommand) {
        const auto outcome = dispatch(studio.context, std::string(name), "{}");
        EXPECT_TRUE(outcome.handled) << name;
        EXPECT_TRUE(is_command_name(name)) << name;
        EXPECT_EQ(outcome.answers, 1u) << name;
    }
}

TEST(DispatchPing, AnswersPongWhateverThePayloadAndWithoutState) {
    // The bytes payload holds a NUL and a 0xff byte. Ping reads no argument and needs no state, so
    // each payload kind gets the same answer.
    for (auto payload : {json_payload("{}"), json_payload("[]"), json_payload("null"), json_payload("\"x\""),
                         json_payload("{\"ping\":5}"), json::Payload::bytes(std::string("\x00\xff", 2))}) {
        const auto outcome = dispatch(bare_context(), "ping", std::move(payload));
        ASSERT_TRUE(outcome.handled);
        // The reply is JSON text, so the word arrives in quotes.
        EXPECT_EQ(success(*outcome.reply), "\"pong\"");
    }
}

struct ArgumentCase {
    std::string_view command;
    std::string_view payload;
    std::string_view expected;
};

// Payloads whose arguments cannot be read: the answer names the first refused argument, in reading
// order, and the body does not run.
TEST(DispatchArguments, RefusalsNameTheKeyTheCommandAndTheReason) {
    // Each refusal reads "invalid args `key` for command `name`: reason", which makes the three
    // parts testable. Keys are matched by case ("ID" misses "id"), and an array or a bare string
    // given for keyed arguments counts as a missing key. `limit` is u32: -1 and 4294967296 (2^32)
    // are out of range. `1e2` is refused as floating point even though its value is whole, and is
    // echoed as `100.0`. In the `offset` case a null `limit` is accepted, so reading goes on to
    // `offset`. 9223372036854775808 is 2^63, one above the i64 maximum.
    const ArgumentCase cases[] = {
        // text
        {"get_project", R"({})",
         "invalid args `id` for command `get_project`: command get_project missing required key id"},
        {"get_project", R"({"id":null})",
         "invalid args `id` for command `get_project`: invalid type: null, expected a string"},
        {"get_project", R"({"id":5})",
         "invalid args `id` for command `get_project`: invalid type: integer `5`, expected a string"},
        {"get_project", R"({"id":true})",
         "invalid args `id` for command `get_project`: invalid type: boolean `true`, expected a string"},
        {"get_project", R"({"id":1.5})",
         "invalid args `id` for command `get_project`: invalid type: floating point `1.5`, expected a string"},
        {"get_project", R"({"id":[]})",
         "invalid args `id` for command `get_project`: invalid type: sequence, expected a string"},
        {"get_project", R"({"id":{}})",
         "invalid args `id` for command `get_project`: invalid type: map, expected a string"},
        {"get_project", R"({"ID":"p1"})",
         "invalid args `id` for command `get_project`: command get_project missing required key id"},
        {"get_project", R"(["p1"])",
         "invalid args `id` for command `get_project`: command get_project missing required key id"},
        {"get_project", R"("p1")",
         "invalid args `id` for command `get_project`: command get_project missing required key id"},
        {"list_project_reports", R"([])",
         "invalid args `projectId` for command `list_project_reports`: command list_project_reports missing required "
         "key projectId"},
        // optional count
        {"list_project_reports", R"({"projectId":"p","limit":-1})",
         "invalid args `limit` for command `list_project_reports`: invalid value: integer `-1`, expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":4294967296})",
         "invalid args `limit` for command `list_project_reports`: invalid value: integer `4294967296`, expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":1.5})",
         "invalid args `limit` for command `list_project_reports`: invalid type: floating point `1.5`, expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":1e2})",
         "invalid args `limit` for command `list_project_reports`: invalid type: floating point `100.0`, expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":"5"})",
         "invalid args `limit` for command `list_project_reports`: invalid type: string \"5\", expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":true})",
         "invalid args `limit` for command `list_project_reports`: invalid type: boolean `true`, expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":{}})",
         "invalid args `limit` for command `list_project_reports`: invalid type: map, expected u32"},
        {"list_project_reports", R"({"projectId":"p","limit":null,"offset":-1})",
         "invalid args `offset` for command `list_project_reports`: invalid value: integer `-1`, expected u32"},
        {"list_managed_operations", R"({"limit":2.5})",
         "invalid args `limit` for command `list_managed_operations`: invalid type: floating point `2.5`, expected u32"},
        // integer, then flag: the first refused argument is the one reported
        {"save_media_rating", R"({"filePath":"a","rating":"5","onlyIfAbsent":"no"})",
         "invalid args `rating` for command `save_media_rating`: invalid type: string \"5\", expected i64"},
        {"save_media_rating", R"({"filePath":"a","rating":9223372036854775808,"onlyIfAbsent":true})",
         "invalid args `rating` for command `save_media_rating`: invalid value: integer `9223372036854775808`, "
         "expected i64"},
        {"save_media_rating", R"({"filePath":"a","rating":2.0,"onlyIfAbsent":true})",
         "invalid args `rating` for command `save_media_rating`: invalid type: floating point `2.0`, expected i64"},
        {"save_media_rating", R"({"filePath":"a","rating":[3],"onlyIfAbsent":true})",
         "invalid args `rating` for command `save_media_rating`: invalid type: sequence, expected i64"},
        {"save_media_rating", R"({"filePath":"a","rating":null,"onlyIfAbsent":true})",
         "invalid args `rating` for command `save_media_rating`: invalid type: null, expected i64"},
        {"save_media_rating", R"({"filePath":"a","rating":3,"onlyIfAbsent":"true"})",
         "invalid args `onlyIfAbsent` for command `save_media_rating`: invalid type: string \"true\", expected a "
         "boolean"},
        {"save_media_rating", R"({"filePath":"a","rating":3,"onlyIfAbsent":1})",
         "invalid args `onlyIfAbsent` for command `save_media_rating`: invalid type: integer `1`, expected a boolean"},
        {"save_media_rating", R"({"filePath":"a","rating":3,"onlyIfAbsent":null})",
         "invalid args `onlyIfAbsent` for command `save_media_rating`: invalid type: null, expected a boolean"},
        {"save_media_rating", R"({"filePath":"a","rating":3})",
         "invalid args `onlyIfAbsent` for command `save_media_rating`: command save_media_rating missing required key "
         "onlyIfAbsent"},
        {"update_memory_card", R"({"id":"c","brand":"b","model":"m","capacityGb":64,"internalNumber":"1",
                                   "purchaseDate":"","status":"ok"})",
         "invalid args `label` for command `update_memory_card`: command update_memory_card missing required key "
         "label"},
        {"update_memory_card", R"({"id":"c","label":"l","brand":"b","model":"m","capacityGb":"64"})",
         "invalid args `capacityGb` for command `update_memory_card`: invalid type: string \"64\", expected i64"},
        {"save_workspace_draft", R"({"workspaceKey":"w","moduleName":"album","contentJson":"{}"})",
         "invalid args `expectedRevision` for command `save_workspace_draft`: command save_workspace_draft missing "
         "required key expectedRevision"},
        // any JSON value, optional text
        {"start_managed_operation", R"({"requestId":"r","command":"run_backup"})",
         "invalid args `args` for command `start_managed_operation`: command start_managed_operation missing required "
         "key args"},
        {"start_managed_operation", R"({"requestId":"r","command":"run_backup","args":{},"projectId":5})",
         "invalid args `projectId` for command `start_managed_operation`: invalid type: integer `5`, expected a string"},
        // list of texts
        {"create_testimonial", R"({"author":"a","text":"t","tags":[1],"photos":[]})",
         "invalid args `tags` for command `create_testimonial`: invalid type: integer `1`, expected a string"},
        {"create_testimonial", R"({"author":"a","text":"t","tags":null,"photos":[]})",
         "invalid args `tags` for command `create_testimonial`: invalid type: null, expected a sequence"},
        {"create_testimonial", R"({"author":"a","text":"t","tags":"a","photos":[]})",
         "invalid args `tags` for command `create_testimonial`: invalid type: string \"a\", expected a sequence"},
        {"create_testimonial", R"({"author":"a","text":"t","tags":[]})",
         "invalid args `photos` for command `create_testimonial`: command create_testimonial missing required key "
         "photos"},
        // records
        {"create_project_structure", R"({})",
         "invalid args `input` for command `create_project_structure`: command create_project_structure missing "
         "required key input"},
        {"save_studio_settings", R"({"settings":null})",
         "invalid args `settings` for command `save_studio_settings`: invalid type: null, expected struct "
         "StudioSettings"},
        {"create_teaser_structure", R"({"projectId":5})",
         "invalid args `projectId` for command `create_teaser_structure`: invalid type: integer `5`, expected a string"},
        {"create_teaser_structure", R"({"projectId":null})",
         "invalid args `input` for command `create_teaser_structure`: command create_teaser_structure missing required "
         "key input"},
        // asynchronous commands read their arguments in their task
        {"get_media_thumbnail", R"({"filePath":"f","mediaType":"photo","extension":"jpg","sizeBytes":-1})",
         "invalid args `sizeBytes` for command `get_media_thumbnail`: invalid value: integer `-1`, expected u64"},
        {"get_media_thumbnail", R"({"filePath":"f","mediaType":"photo","extension":"jpg","sizeBytes":1.0})",
         "invalid args `sizeBytes` for command `get_media_thumbnail`: invalid type: floating point `1.0`, expected u64"},
        {"get_media_thumbnail", R"({"filePath":"f","mediaType":"photo","extension":"jpg","sizeBytes":"1"})",
         "invalid args `sizeBytes` for command `get_media_thumbnail`: invalid type: string \"1\", expected u64"},
        {"get_media_thumbnail", R"({"filePath":"f","mediaType":"photo","extension":null,"sizeBytes":1})",
         "invalid args `extension` for command `get_media_thumbnail`: invalid type: null, expected a string"},
        {"open_message_link", R"({"URL":"tel:1"})",
         "invalid args `url` for command `open_message_link`: command open_message_link missing required key url"},
    };
    // One application serves every case. Refused arguments never reach a body, so no case changes
    // what a later case sees.
    Studio studio;
    for (const auto& [command, payload, expected] : cases) {
        // `call` throws only for a declined call. Every case here is taken, so each result is a
        // reply or an error text.
        EXPECT_EQ(failure(studio.call(std::string(command), payload)), expected) << command << " " << payload;
    }
}

// The first `count` of the JSON values, then `extra`, as one JSON array.
std::string json_array(const std::vector<std::string>& values, std::size_t count, std::string_view extra = "") {
    // For example, values {a,b,c} with count 2 and extra x give "[a,b,x]". Count 0 with extra x
    // gives "[x]".
    std::string array = "[";
    for (std::size_t i = 0; i < count; ++i) {
        array += (i == 0 ? "" : ",") + values[i];
    }
    // A size above 1 means at least one value follows the bracket, so a comma is needed before
    // `extra`.
    if (!extra.empty()) array += std::string(array.size() > 1 ? "," : "") + std::string(extra);
    return array + "]";
}

struct RecordCase {
    std::string_view command;
    std::string payload;
    bool read;             // the body runs
    std::string expected;  // a text of the body's reply, or the whole refusal
};

// A record argument is an object in the keyed form or an array of its values in the declared
// order, checked element by element: a wrong element is reported before a short array is noticed.
TEST(DispatchArguments, RecordArgumentsTakeTheKeyedOrThePositionalForm) {
    Studio studio;
    // Two parent folders show in the reply which form was read: the object names `by_keys` and the
    // array ends with `by_place`.
    const std::filesystem::path by_keys = studio.dir / "objet";
    const std::filesystem::path by_place = studio.dir / "liste";
    std::filesystem::create_directories(by_keys);
    std::filesystem::create_directories(by_place);
    // Paths go through JSON encoding, so any backslash or quote in the temporary path is escaped.
    const auto quoted = [](const std::filesystem::path& path) { return json::Value(path.string()).dump(); };

    // The 14 values of the project record in its declared order. The last one is the parent
    // folder.
    const std::vector<std::string> project{R"("Anne & Paul")",
                                           R"("2026-05-02")",
                                           R"("Lyon")",
                                           R"("Civil")",
                                           R"("Prestige")",
                                           R"("Anne")",
                                           R"("Paul")",
                                           R"("Hugo")",
                                           "true",
                                           "false",
                                           "true",
                                           R"("https://contrats.example/7")",
                                           R"("Notes")",
                                           quoted(by_place)};
    const std::string project_object =
        R"({"coupleName":"Anne & Paul","eventDate":"2026-05-02","location":"Lyon","eventType":"Civil",)"
        R"("packageName":"Prestige","photographer":"Anne","videographer":"Paul","assistants":"Hugo","hasDrone":true,)"
        R"("hasLiveTeaser":false,"hasAlbum":true,"contractLink":"https://contrats.example/7","notes":"Notes",)"
        R"("parentDir":)" +
        quoted(by_keys) + "}";
    // The reply is longer than this, so read cases append the expected folder and match the result
    // with `find`, not equality.
    const std::string project_reply =
        R"("name":"MARIAGE_ANNE_PAUL_2026","coupleName":"Anne & Paul","eventDate":"2026-05-02","location":"Lyon",)"
        R"("eventType":"Civil","packageName":"Prestige","mainFolder":)";
    const std::string project_refused = "invalid args `input` for command `create_project_structure`: ";
    std::vector<std::string> project_with_text_flag = project;
    // Index 8 holds the first flag, after eight texts. Cut to 10 elements, this array is both
    // short and wrong at index 8. The type error is the one reported, which shows elements are
    // checked before the length.
    project_with_text_flag[8] = R"("oui")";

    const std::vector<std::string> teaser{R"("Anne & Paul")", R"("2026-05-02")", R"("Lyon")",      R"("vertical")",
                                          R"("Musique")",     R"("Intro")",      R"("Séquences")", "true",
                                          quoted(by_place)};
    const std::string teaser_object =
        R"({"coupleName":"Anne & Paul","eventDate":"2026-05-02","location":"Lyon","format":"vertical",)"
        R"("musicNotes":"Musique","introText":"Intro","sequencesNotes":"Séquences","hasLogo":true,"parentDir":)" +
        quoted(by_keys) + "}";
    const std::string teaser_refused = "invalid args `input` for command `create_teaser_structure`: ";
    std::vector<std::string> teaser_with_text_flag = teaser;
    // Index 7 is the teaser's flag. An 8-element cut keeps the bad flag as its last element, so
    // the type error again wins over the missing ninth value.
    teaser_with_text_flag[7] = R"("oui")";

    // Six settings values. The last is a number, while the other five are texts.
    const std::vector<std::string> settings{R"("Studio Lumière")", R"("")", R"("")", R"("")", R"("lumiere")", "64"};
    const std::string settings_refused = "invalid args `settings` for command `save_studio_settings`: ";

    const auto input = [](const std::string& value) { return R"({"input":)" + value + "}"; };
    // A short array reports "with N elements", while one element too many reports "expected fewer
    // elements". The settings case with a 5 as its second element fails on type although only 2 of
    // 6 values are given.
    const RecordCase cases[] = {
        {"create_project_structure", input(project_object), true,
         project_reply + quoted(by_keys / "MARIAGE_ANNE_PAUL_2026")},
        {"create_project_structure", input(json_array(project, 14)), true,
         project_reply + quoted(by_place / "MARIAGE_ANNE_PAUL_2026")},
        {"create_project_structure", input(json_array(project, 13)), false,
         project_refused + "invalid length 13, expected struct ProjectInput with 14 elements"},
        {"create_project_structure", input("[]"), false,
         project_refused + "invalid length 0, expected struct ProjectInput with 14 elements"},
        {"create_project_structure", input(json_array(project, 14, R"("en trop")")), false,
         project_refused + "invalid length 15, expected fewer elements in array"},
        {"create_project_structure", input(json_array(project_with_text_flag, 10)), false,
         project_refused + "invalid type: string \"oui\", expected a boolean"},
        {"create_teaser_structure", input(teaser_object), true,
         R"({"root":)" + quoted(by_keys / "TEASER_ANNE_PAUL_2026") + "}"},
        {"create_teaser_structure", input(json_array(teaser, 9)), true,
         R"({"root":)" + quoted(by_place / "TEASER_ANNE_PAUL_2026") + "}"},
        {"create_teaser_structure", input(json_array(teaser, 8)), false,
         teaser_refused + "invalid length 8, expected struct TeaserInput with 9 elements"},
        {"create_teaser_structure", input(json_array(teaser, 9, "false")), false,
         teaser_refused + "invalid length 10, expected fewer elements in array"},
        {"create_teaser_structure", input(json_array(teaser_with_text_flag, 8)), false,
         teaser_refused + "invalid type: string \"oui\", expected a boolean"},
        {"save_studio_settings", R"({"settings":)" + json_array(settings, 6) + "}", true,
         R"({"studioName":"Studio Lumière","contactEmail":"","defaultProjectFolder":"","defaultExportFolder":"",)"
         R"("exportPrefix":"lumiere","thumbnailCacheMb":64})"},
        {"save_studio_settings", R"({"settings":)" + json_array(settings, 1) + "}", false,
         settings_refused + "invalid length 1, expected struct StudioSettings with 6 elements"},
        {"save_studio_settings", R"({"settings":)" + json_array(settings, 6, "1") + "}", false,
         settings_refused + "invalid length 7, expected fewer elements in array"},
        {"save_studio_settings", R"({"settings":)" + json_array(settings, 1, "5") + "}", false,
         settings_refused + "invalid type: integer `5`, expected a string"},
    };
    // Read cases check a fragment of the body's reply. Refused cases must match the whole refusal
    // text.
    for (const RecordCase& c : cases) {
        const auto reply = studio.call(std::string(c.command), c.payload);
        if (c.read) {
            EXPECT_NE(success(reply).find(c.expected), std::string::npos) << c.payload << "\n" << success(reply);
        } else {
            EXPECT_EQ(failure(reply), c.expected) << c.payload;
        }
    }
    // The positional save was the last one accepted. The refused settings cases after it left the
    // stored values unchanged.
    EXPECT_EQ(success(studio.call("get_studio_settings")),
              R"({"studioName":"Studio Lumière","contactEmail":"","defaultProjectFolder":"","defaultExportFolder":"",)"
              R"("exportPrefix":"lumiere","thumbnailCacheMb":64})");
}

TEST(DispatchArguments, BytesPayloadFailsTheFirstKeyedArgumentAndIsIgnoredOtherwise) {
    Studio studio;
    // A fresh payload is built for each call because dispatch takes it by value. Its content looks
    // like JSON but is sent as bytes, so it is never parsed.
    const auto bytes = [] { return json::Payload::bytes("{\"id\":\"p\"}"); };
    EXPECT_EQ(failure(*dispatch(studio.context, "get_project", bytes()).reply),
              "invalid args `id` for command `get_project`: command get_project expected a value for key id but the "
              "IPC call used a bytes payload");
    // An optional key is refused too: a bytes payload is not treated as an absent key.
    EXPECT_EQ(failure(*dispatch(studio.context, "list_managed_operations", bytes()).reply),
              "invalid args `limit` for command `list_managed_operations`: command list_managed_operations expected a "
              "value for key limit but the IPC call used a bytes payload");
    // Commands that read no keyed argument ignore the bytes payload and run.
    EXPECT_EQ(success(*dispatch(studio.context, "list_projects", bytes()).reply), "[]");
    EXPECT_EQ(success(*dispatch(studio.context, "list_delivery_presets", bytes()).reply),
              R"J([{"key":"wedding_full","label":"Mariage complet (photo + vidéo)"},)J"
              R"J({"key":"photos_only","label":"Galerie photo seule"}])J");
}

// Values that the kinds accept reach the body, which then gives its own answer.
TEST(DispatchArguments, AcceptedValuesReachTheBody) {
    // The edges that pass: 4294967295 is the u32 maximum and 18446744073709551615 the u64 maximum.
    // The i64 minimum reaches the body, which then refuses the rating itself. Unknown extra keys
    // are ignored. A null `args` is accepted as a JSON value, and the body refuses it. An empty
    // array passes for `list_managed_operations` because all of its arguments are optional.
    const ArgumentCase cases[] = {
        {"list_project_reports", R"({"projectId":"none","limit":4294967295,"offset":null})",
         R"({"items":[],"nextOffset":null})"},
        {"list_managed_operations", R"([])", "[]"},
        {"list_managed_operations", R"({"limit":null})", "[]"},
        {"save_media_rating", R"({"filePath":"a","rating":-9223372036854775808,"onlyIfAbsent":false})",
         "Note ou chemin invalide"},
        {"save_media_rating", R"({"filePath":"a","rating":9,"onlyIfAbsent":false,"extra":[1,2]})",
         "Note ou chemin invalide"},
        {"start_managed_operation", R"({"requestId":"r","command":"run_backup","args":null})",
         "Les paramètres doivent être un objet JSON"},
        {"start_managed_operation", R"({"requestId":"r","command":"nope","args":{},"projectId":null})",
         "Commande longue non autorisée"},
        {"get_media_thumbnail",
         R"({"filePath":"f","mediaType":"photo","extension":"jpg","sizeBytes":18446744073709551615})", "null"},
        {"open_message_link", R"({"url":"https://example.com/"})", "Lien non autorisé (seuls WhatsApp/SMS/téléphone)."},
    };
    Studio studio;
    for (const auto& [command, payload, expected] : cases) {
        const auto reply = studio.call(std::string(command), payload);
        // Either side is compared as plain text, because some expected texts are body errors and
        // others are successes.
        EXPECT_EQ(reply ? *reply : reply.error(), expected) << command << " " << payload;
    }
}

// `update_memory_card` with "{}" would also fail on missing keys, yet the state error comes first.
// The field named in the message differs by command.
TEST(DispatchState, MissingStateIsReportedBeforeAnyArgument) {
    const ArgumentCase cases[] = {
        {"list_media_ratings", "{}",
         "state not managed for field `state` on command `list_media_ratings`. You must call `.manage()` before using "
         "this command"},
        {"update_memory_card", "{}",
         "state not managed for field `state` on command `update_memory_card`. You must call `.manage()` before using "
         "this command"},
        {"check_app_update", "{}",
         "state not managed for field `pending` on command `check_app_update`. You must call `.manage()` before using "
         "this command"},
        {"install_app_update", "{}",
         "state not managed for field `state` on command `install_app_update`. You must call `.manage()` before using "
         "this command"},
    };
    for (const auto& [command, payload, expected] : cases) {
        const auto outcome = dispatch(bare_context(), std::string(command), payload);
        // These commands are taken even without state, so `dispatch` has waited and the reply is
        // present.
        EXPECT_EQ(failure(*outcome.reply), expected) << command;
    }
}

TEST(DispatchState, CommandsWithoutStateRunBeforeSetup) {
    // No `Studio` is built: this command must work with nothing managed. The DCIM folder lies
    // inside the source card folder.
    zv::test::TempDir dir;
    std::filesystem::create_directories(dir / "card/DCIM");
    std::filesystem::create_directories(dir / "disk");
    const auto check = [&](std::string_view dest) {
        json::Value payload{{"source", (dir / "card").string()}, {"dest", std::string(dest)}};
        return *dispatch(bare_context(), "check_backup_destination", json::Payload::json(payload)).reply;
    };
    // A separate folder is accepted and answers null. A folder inside the source gets the error
    // code instead of a message.
    EXPECT_EQ(success(check((dir / "disk").string())), "null");
    EXPECT_EQ(failure(check((dir / "card/DCIM").string())), "BACKUP_DEST_EQUALS_SOURCE");
    EXPECT_EQ(success(*dispatch(bare_context(), "list_web_presets", "{}").reply),
              R"J([{"key":"web_home","label":"Page d'accueil (2400 px, qualité haute)"},)J"
              R"J({"key":"web_large","label":"Portfolio (2048 px)"},)J"
              R"J({"key":"web_gallery","label":"Galerie (1600 px)"},)J"
              R"J({"key":"thumbnail","label":"Miniatures (500 px)"}])J");
}

TEST(DispatchBodies, StudioSettingsAreStoredTrimmedAndReadBack) {
    // The defaults are what a fresh setup stores before any save.
    Studio studio;
    EXPECT_EQ(success(studio.call("get_studio_settings")),
              R"({"studioName":"Karndel","contactEmail":"","defaultProjectFolder":"","defaultExportFolder":"",)"
              R"("exportPrefix":"studio","thumbnailCacheMb":512})");
    const std::string saved =
        R"({"studioName":"Atelier Lumière","contactEmail":"a@b.fr","defaultProjectFolder":"","defaultExportFolder":"",)"
        R"("exportPrefix":"al","thumbnailCacheMb":1024})";
    // The leading and trailing spaces of the studio name are dropped. The saved record is the
    // reply and is also what a later read gives.
    EXPECT_EQ(success(studio.call("save_studio_settings",
                                  R"({"settings":{"studioName":"  Atelier Lumière ","contactEmail":"a@b.fr",)"
                                  R"("defaultProjectFolder":"","defaultExportFolder":"","exportPrefix":"al",)"
                                  R"("thumbnailCacheMb":1024}})")),
              saved);
    EXPECT_EQ(success(studio.call("get_studio_settings")), saved);
}

TEST(DispatchBodies, RatingsAndDraftsGoThroughTheCatalogue) {
    Studio studio;
    EXPECT_EQ(success(studio.call("save_media_rating", R"({"filePath":"/p/b.jpg","rating":4,"onlyIfAbsent":false})")),
              "null");
    // With `onlyIfAbsent` true, the existing rating of 4 is kept. The same flag on a path without
    // a rating stores the rating, as the listing shows.
    EXPECT_EQ(success(studio.call("save_media_rating", R"({"filePath":"/p/b.jpg","rating":1,"onlyIfAbsent":true})")),
              "null");
    EXPECT_EQ(success(studio.call("save_media_rating", R"({"filePath":"/p/A.jpg","rating":2,"onlyIfAbsent":true})")),
              "null");
    EXPECT_EQ(success(studio.call("list_media_ratings")), R"({"/p/A.jpg":2,"/p/b.jpg":4})");

    // An unknown draft loads as null. Saving with expected revision 0 creates revision 1, and
    // loading it returns the same record the save replied with.
    EXPECT_EQ(success(studio.call("load_workspace_draft", R"({"workspaceKey":"w1","moduleName":"album"})")), "null");
    const auto saved = studio.call(
        "save_workspace_draft",
        R"({"workspaceKey":"w1","moduleName":"album","expectedRevision":0,"contentJson":"{\"pages\":[]}"})");
    ASSERT_TRUE(saved) << saved.error();
    const auto draft = json::Value::parse(*saved);
    EXPECT_EQ(draft["revision"], 1);
    EXPECT_EQ(draft["contentJson"], "{\"pages\":[]}");
    EXPECT_EQ(success(studio.call("load_workspace_draft", R"({"workspaceKey":"w1","moduleName":"album"})")), *saved);
    // An unknown project has no media, which gives an empty list instead of an error.
    EXPECT_EQ(success(studio.call("list_media_files", R"({"projectId":"none"})")), "[]");
}

// The adapters hand each value to the body in the body's own order: a swap would show in the record.
TEST(DispatchBodies, AdaptersPassEveryValueToItsPlace) {
    // Each field gets a value of its own, so passing two values in swapped places would show in
    // the returned record.
    Studio studio;
    const auto created = studio.call("create_memory_card", R"({"label":"L","brand":"B","model":"M","capacityGb":128,)"
                                                           R"("internalNumber":"N","purchaseDate":"D","notes":"T"})");
    ASSERT_TRUE(created) << created.error();
    const auto card = json::Value::parse(*created);
    EXPECT_EQ(card["label"], "L");
    EXPECT_EQ(card["brand"], "B");
    EXPECT_EQ(card["model"], "M");
    EXPECT_EQ(card["capacityGb"], 128);
    EXPECT_EQ(card["internalNumber"], "N");
    EXPECT_EQ(card["purchaseDate"], "D");
    EXPECT_EQ(card["notes"], "T");
    const std::string id = card["id"];

    const auto updated = studio.call(
        "update_memory_card", R"({"id":")" + id +
                                  R"(","label":"L2","brand":"B2","model":"M2","capacityGb":64,)"
                                  R"("internalNumber":"N2","purchaseDate":"D2","status":"retiree","notes":"T2"})");
    EXPECT_EQ(success(updated), "null");
    const auto cards = json::Value::parse(success(studio.call("list_memory_cards")));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]["label"], "L2");
    EXPECT_EQ(cards[0]["brand"], "B2");
    EXPECT_EQ(cards[0]["model"], "M2");
    EXPECT_EQ(cards[0]["capacityGb"], 64);
    EXPECT_EQ(cards[0]["internalNumber"], "N2");
    EXPECT_EQ(cards[0]["purchaseDate"], "D2");
    EXPECT_EQ(cards[0]["status"], "retiree");
    EXPECT_EQ(cards[0]["notes"], "T2");
    // The reply is the card's status text, the one set by the update just before.
    EXPECT_EQ(success(studio.call("record_card_error", R"({"id":")" + id + R"("})")), "\"retiree\"");

    const auto client = json::Value::parse(success(studio.call(
        "create_followup_client", R"({"coupleName":"C","eventDate":"2026-06-20","phone":"+33","notes":"n"})")));
    EXPECT_EQ(client["coupleName"], "C");
    EXPECT_EQ(client["eventDate"], "2026-06-20");
    EXPECT_EQ(client["phone"], "+33");
    EXPECT_EQ(client["notes"], "n");

    const auto testimonial = json::Value::parse(success(
        studio.call("create_testimonial", R"({"author":"A","text":"Merci","tags":["t1"],"photos":["/p/1.jpg"]})")));
    EXPECT_EQ(testimonial["author"], "A");
    EXPECT_EQ(testimonial["text"], "Merci");
    EXPECT_EQ(testimonial["tags"], json::Value::parse(R"(["t1"])"));
    EXPECT_EQ(testimonial["photos"], json::Value::parse(R"(["/p/1.jpg"])"));
}

TEST(DispatchBodies, OperationCommandsAnswerFromTheCatalogue) {
    Studio studio;
    // With no operations stored, the listing is empty. A lookup of an unknown id fails with the
    // storage layer's own message.
    EXPECT_EQ(success(studio.call("list_managed_operations")), "[]");
    EXPECT_EQ(failure(studio.call("get_managed_operation", R"({"id":"nope"})")), "Query returned no rows");
    EXPECT_EQ(failure(studio.call("retry_managed_operation_persistence", R"({"id":"nope"})")),
              "Aucun résultat en attente d'enregistrement pour cette opération");
}

TEST(DispatchBodies, PoisonedCatalogueIsRefusedExceptWhereReadThrough) {
    Studio studio;
    // After poisoning, every listed command is refused with the same text. The two operation
    // commands below are not refused this way: the listing still answers and the retry gives its
    // normal error.
    studio.poison_catalogue();
    for (const std::string_view command :
         {"get_studio_settings", "list_media_ratings", "list_projects", "get_dashboard_summary", "list_memory_cards"}) {
        EXPECT_EQ(failure(studio.call(std::string(command))), "poisoned lock: another task failed inside") << command;
    }
    EXPECT_EQ(success(studio.call("list_managed_operations")), "[]");
    EXPECT_EQ(failure(studio.call("retry_managed_operation_persistence", R"({"id":"nope"})")),
              "Aucun résultat en attente d'enregistrement pour cette opération");
}

TEST(DispatchTasks, AsynchronousCommandsAnswerFromAnotherThread) {
    // A new `Studio` is built for each command so they share no state. `Answers` is used directly
    // so the answering thread can be checked after the call returns.
    for (const std::string_view command : {"open_message_link", "list_removable_volumes", "read_media_exif"}) {
        Studio studio;
        Answers answers;
        json::ReplyChannel reply(std::string(command), answers.delivery());
        EXPECT_TRUE(dispatch_command(studio.context,
                                     json::CommandCall{std::string(command), json_payload("{}"), std::move(reply)}));
        answers.wait();
        // The recorded id is the thread of the last answer. With exactly one answer, it is the
        // thread that answered this call.
        EXPECT_NE(answers.answering_thread(), std::this_thread::get_id()) << command;
        EXPECT_EQ(answers.count(), 1u);
    }
}

TEST(ProgramEntry, KnownNamesAreDispatchedAndOthersLeftToTheHost) {
    // `enter_command` returns true for a known name and answers through the channel. A name that
    // differs only by case returns false and is never answered.
    Answers answers;
    EXPECT_TRUE(
        enter_command(json::CommandCall{"ping", json_payload("null"), json::ReplyChannel("ping", answers.delivery())}));
    EXPECT_EQ(success(answers.wait()), "\"pong\"");

    Answers unknown;
    EXPECT_FALSE(
        enter_command(json::CommandCall{"Ping", json_payload("{}"), json::ReplyChannel("Ping", unknown.delivery())}));
    EXPECT_EQ(unknown.count(), 0u);
}

}  // namespace
}  // namespace zv::app::test
