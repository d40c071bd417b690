/*
 * Checks the studio settings writer and its three readers against one another.
 * serialize_studio_settings writes compact JSON in field order, and parse_studio_settings reads it
 * back. parse_studio_settings reads stored text strictly and adds a line and column to each fault.
 * read_studio_settings reads an already parsed Value, with no position in its faults.
 * read_studio_settings_arg takes the record from a command payload and wraps any fault in the
 * command's frame. Both readers accept a keyed object or a six-element array.
 */
#include "records/studio_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/args.hpp"

namespace {

using zv::json::Payload;
using zv::json::Value;
using zv::records::default_studio_settings;
using zv::records::parse_studio_settings;
using zv::records::read_studio_settings;
using zv::records::read_studio_settings_arg;
using zv::records::serialize_studio_settings;
using zv::records::StudioSettings;

// The exact text expected for the default record. It is also the base of the duplicate-key and
// trailing-text cases, so its 140 characters fix the columns those cases expect.
constexpr const char* kDefaultText =
    R"({"studioName":"Karndel","contactEmail":"","defaultProjectFolder":"","defaultExportFolder":"",)"
    R"("exportPrefix":"studio","thumbnailCacheMb":512})";

TEST(StudioSettingsTest, TheDefaultIsWrittenCompactInDeclaredOrder) {
    EXPECT_EQ(serialize_studio_settings(default_studio_settings()), kDefaultText);
}

// Each record must survive a write and a read. The records cover quotes, backslashes, a newline,
// the control characters 0x01 and 0x7F, non-ASCII and four-byte UTF-8, and both ends of the u32
// cache size (0 and 4294967295).
TEST(StudioSettingsTest, AnyRecordReadsBackFromItsText) {
    const std::vector<StudioSettings> records = {
        default_studio_settings(),
        {"Studio \"Lumière\"", "a@b.fr", "C:\\Projets\\2025", "/exports\n", "\x01\x7F", 0},
        {"漢字 📷", "", "", "", "p", 4294967295U},
    };
    for (const auto& record : records) {
        const auto text = serialize_studio_settings(record);
        const auto read = parse_studio_settings(text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, record) << text;
    }
    EXPECT_EQ(serialize_studio_settings(records[1]),
              R"({"studioName":"Studio \"Lumière\"","contactEmail":"a@b.fr",)"
              R"("defaultProjectFolder":"C:\\Projets\\2025","defaultExportFolder":"/exports\n",)"
              "\"exportPrefix\":\"\\u0001\x7F\",\"thumbnailCacheMb\":0}");
}

// The keyed form may carry keys the record does not know (here "theme"), which are skipped. The
// positional form lists the six values in field order. The text reader also allows trailing
// whitespace.
TEST(StudioSettingsTest, BothReadersTakeTheKeyedAndPositionalForms) {
    const StudioSettings expected{"A", "", "", "", "p", 64};
    const std::string keyed =
        R"({"theme":{"dark":[true]},"studioName":"A","contactEmail":"","defaultProjectFolder":"",)"
        R"("defaultExportFolder":"","exportPrefix":"p","thumbnailCacheMb":64})";
    const std::string positional = R"(["A","","","","p",64])";
    for (const auto& text : {keyed, positional}) {
        const auto from_value = read_studio_settings(Value::parse(text));
        ASSERT_TRUE(from_value.has_value()) << from_value.error();
        EXPECT_EQ(*from_value, expected);
        const auto from_text = parse_studio_settings(text + " \n");
        ASSERT_TRUE(from_text.has_value()) << from_text.error();
        EXPECT_EQ(*from_text, expected);
    }
}

// One input run through both readers, with the fault each must give. The two faults differ by more
// than the position suffix when the readers apply different rules.
struct ReaderCase {
    const char* name;
    std::string text;
    std::string value_error;  // read_studio_settings of the parsed text
    std::string text_error;   // parse_studio_settings of the text
};

// Text faults point at the place where the fault was found. For example, the missing-field column
// 109 is the closing brace of all_but_prefix, and -1 is reported at column 20, its last character.
// A seventh array element is a length fault for the Value reader but "trailing characters" at the
// extra element (column 22) for the text reader. A type fault is reported before a missing field.
TEST(StudioSettingsTest, ReadersReportTheirFaultsEachByItsOwnRules) {
    const std::string all_but_prefix =
        R"({"studioName":"A","contactEmail":"","defaultProjectFolder":"","defaultExportFolder":"","thumbnailCacheMb":64})";
    const std::vector<ReaderCase> cases = {
        {"missing prefix", all_but_prefix, "missing field `exportPrefix`",
         "missing field `exportPrefix` at line 1 column 109"},
        {"missing two", R"({"studioName":"A","defaultProjectFolder":"","defaultExportFolder":"","exportPrefix":"p"})",
         "missing field `contactEmail`", "missing field `contactEmail` at line 1 column 88"},
        {"type before missing", R"({"studioName":5})", "invalid type: integer `5`, expected a string",
         "invalid type: integer `5`, expected a string at line 1 column 15"},
        {"not a record", "5", "invalid type: integer `5`, expected struct StudioSettings",
         "invalid type: integer `5`, expected struct StudioSettings at line 1 column 1"},
        {"five elements", R"(["A","","","","p"])", "invalid length 5, expected struct StudioSettings with 6 elements",
         "invalid length 5, expected struct StudioSettings with 6 elements at line 1 column 18"},
        {"seven elements", R"(["A","","","","p",64,1])", "invalid length 7, expected fewer elements in array",
         "trailing characters at line 1 column 22"},
        {"negative cache", R"(["A","","","","p",-1])", "invalid value: integer `-1`, expected u32",
         "invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {"cache above u32", R"(["A","","","","p",4294967296])", "invalid value: integer `4294967296`, expected u32",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
        {"fractional cache", R"(["A","","","","p",512.5])", "invalid type: floating point `512.5`, expected u32",
         "invalid type: floating point `512.5`, expected u32 at line 1 column 23"},
        {"null cache", R"(["A","","","","p",null])", "invalid type: null, expected u32",
         "invalid type: null, expected u32 at line 1 column 22"},
    };
    for (const auto& c : cases) {
        const auto from_value = read_studio_settings(Value::parse(c.text));
        ASSERT_FALSE(from_value.has_value()) << c.name;
        EXPECT_EQ(from_value.error(), c.value_error) << c.name;
        const auto from_text = parse_studio_settings(c.text);
        ASSERT_FALSE(from_text.has_value()) << c.name;
        EXPECT_EQ(from_text.error(), c.text_error) << c.name;
    }
}

// Inserting 23 characters after the opening brace places the original "studioName" key at columns
// 25 to 36. So the text reader stops at the end of the repeated key, column 36. Value::parse keeps
// the later value, "Karndel", and the Value reader accepts it.
TEST(StudioSettingsTest, ARepeatedKeyIsRefusedInStoredTextButNotInAnArgument) {
    const std::string text = std::string(kDefaultText).insert(1, R"("studioName":"Premier",)");
    const auto stored = parse_studio_settings(text);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error(), "duplicate field `studioName` at line 1 column 36");

    const auto argument = read_studio_settings(Value::parse(text));
    ASSERT_TRUE(argument.has_value()) << argument.error();
    EXPECT_EQ(argument->studio_name, "Karndel");
}

// The text is 140 characters, so the space is column 141 and the stray x is column 142.
TEST(StudioSettingsTest, StoredTextMayOnlyBeFollowedByBlanks) {
    const auto followed = parse_studio_settings(std::string(kDefaultText) + " x");
    ASSERT_FALSE(followed.has_value());
    EXPECT_EQ(followed.error(), "trailing characters at line 1 column 142");
}

// An absent "settings" key and a null one give different inner messages, but both carry the same
// frame naming the argument and the command.
TEST(StudioSettingsTest, TheArgumentFaultsAreFramed) {
    const std::string frame = "invalid args `settings` for command `save_studio_settings`: ";
    const auto missing = read_studio_settings_arg(Payload::json(Value::object()));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), frame + "command save_studio_settings missing required key settings");
    const auto null = read_studio_settings_arg(Payload::json(Value{{"settings", nullptr}}));
    ASSERT_FALSE(null.has_value());
    EXPECT_EQ(null.error(), frame + "invalid type: null, expected struct StudioSettings");
    const auto good = read_studio_settings_arg(Payload::json(Value{{"settings", Value::parse(kDefaultText)}}));
    ASSERT_TRUE(good.has_value()) << good.error();
    EXPECT_EQ(*good, default_studio_settings());
}

}  // namespace
