/*
 * Checks the tool-argument readers. Each takes the arguments object and a key, reads the member
 * under that key, and prefixes any fault with "Paramètre <key> invalide : ". An absent key reads
 * like null, so only the optional photo requirements accept it. Records may be keyed objects or
 * positional arrays of exact length, and their numbers are checked against the u32 or i64 range.
 * Lists are read element by element, and the first bad element ends the read.
 */
#include "records/tool_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zv::json::Value;
using namespace zv::records;

// One reader input and its expected outcome.
struct ArgCase {
    const char* name;
    std::string args;   // the arguments object, as JSON text
    std::string error;  // empty when the argument is read
};

// Runs one reader over every case with the same key. An empty expected error means the read must
// succeed, and the error is printed only if it does not.
template <class Reader>
void expect_cases(Reader read, const char* key, const std::vector<ArgCase>& cases) {
    for (const auto& c : cases) {
        const auto result = read(Value::parse(c.args), key);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

// The keyed case uses 4294967295, the top of u32, and is accepted. 4294967296 is one past it and
// is refused.
TEST(ToolArgsTest, BrandProfileTakesFourUnsignedNumbersKeyedOrPositional) {
    const auto positional = read_brand_profile_arg(Value::parse(R"({"profile":[50,40,60,55]})"), "profile");
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(*positional, (BrandProfile{50, 40, 60, 55}));

    const std::string p = "Paramètre profile invalide : ";
    expect_cases(
        read_brand_profile_arg, "profile",
        {
            {"keyed", R"({"profile":{"warmth":4294967295,"contrast":0,"saturation":1,"brightness":2}})", ""},
            {"absent", "{}", p + "invalid type: null, expected struct BrandProfile"},
            {"three numbers", R"({"profile":[50,40,60]})",
             p + "invalid length 3, expected struct BrandProfile with 4 elements"},
            {"five numbers", R"({"profile":[1,2,3,4,5]})", p + "invalid length 5, expected fewer elements in array"},
            {"float", R"({"profile":[50.0,40,60,55]})", p + "invalid type: floating point `50.0`, expected u32"},
            {"negative", R"({"profile":[-1,40,60,55]})", p + "invalid value: integer `-1`, expected u32"},
            {"above u32", R"({"profile":[4294967296,40,60,55]})",
             p + "invalid value: integer `4294967296`, expected u32"},
            {"contrast sorts first", R"({"profile":{"brightness":1,"saturation":1,"warmth":"x","contrast":null}})",
             p + "invalid type: null, expected u32"},
            {"type before missing", R"({"profile":{"saturation":1,"contrast":1,"warmth":"chaud"}})",
             p + "invalid type: string \"chaud\", expected u32"},
        });
}

// Absence and null both yield an empty optional rather than a fault. An empty object still must
// name every field.
TEST(ToolArgsTest, PhotoRequirementsAloneMayBeAbsentOrNull) {
    for (const char* args : {"{}", R"({"photoRequirements":null})"}) {
        const auto read = read_photo_requirements_arg(Value::parse(args), "photoRequirements");
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_FALSE(read->has_value()) << args;
    }
    const auto given =
        read_photo_requirements_arg(Value::parse(R"({"photoRequirements":[3000,2000]})"), "photoRequirements");
    ASSERT_TRUE(given.has_value() && given->has_value());
    EXPECT_EQ(**given, (PhotoRequirements{3000, 2000}));

    const std::string p = "Paramètre photoRequirements invalide : ";
    expect_cases(
        read_photo_requirements_arg, "photoRequirements",
        {
            {"empty object", R"({"photoRequirements":{}})", p + "missing field `minLongEdge`"},
            {"short edge only", R"({"photoRequirements":{"minShortEdge":1}})", p + "missing field `minLongEdge`"},
            {"one number", R"({"photoRequirements":[1]})",
             p + "invalid length 1, expected struct PhotoRequirements with 2 elements"},
            {"text", R"({"photoRequirements":"4K"})",
             p + "invalid type: string \"4K\", expected struct PhotoRequirements"},
        });
}

// One list may mix keyed and positional markers. Scores are signed, so -2 is accepted.
TEST(ToolArgsTest, ListsAndMarkersAreReadStrictlyElementByElement) {
    const auto markers = read_video_markers_arg(
        Value::parse(R"({"markers":[{"file":"a.mp4","start":"00:01","end":"00:04","kind":"rire","note":"","score":-2},
                                     ["b.mp4","1","2","k","n",7]]})"),
        "markers");
    ASSERT_TRUE(markers.has_value()) << markers.error();
    EXPECT_EQ(*markers, (std::vector<VideoMarker>{{"a.mp4", "00:01", "00:04", "rire", "", -2},
                                                  {"b.mp4", "1", "2", "k", "n", 7}}));

    expect_cases(
        read_video_markers_arg, "markers",
        {
            {"empty list", R"({"markers":[]})", ""},
            {"fractional score", R"({"markers":[["f","1","2","k","n",3.5]]})",
             "Paramètre markers invalide : invalid type: floating point `3.5`, expected i64"},
            {"score above i64", R"({"markers":[["f","1","2","k","n",9223372036854775808]]})",
             "Paramètre markers invalide : invalid value: integer `9223372036854775808`, expected i64"},
            {"numeric start", R"({"markers":[{"file":"f","start":12,"end":"2","kind":"k","note":"n","score":1}]})",
             "Paramètre markers invalide : invalid type: integer `12`, expected a string"},
            {"not a list", R"({"markers":{"file":"f"}})",
             "Paramètre markers invalide : invalid type: map, expected a sequence"},
            {"element not a record", R"({"markers":[true]})",
             "Paramètre markers invalide : invalid type: boolean `true`, expected struct VideoMarker"},
        });
    expect_cases(read_album_chapters_arg, "chapters",
                 {
                     {"chapter without files", R"({"chapters":[{"name":"Cérémonie","files":[]}]})", ""},
                     {"number among files", R"({"chapters":[{"name":"Soirée","files":["a.jpg",4]}]})",
                      "Paramètre chapters invalide : invalid type: integer `4`, expected a string"},
                     {"one element short", R"({"chapters":[["Soirée"]]})",
                      "Paramètre chapters invalide : invalid length 1, expected struct AlbumChapter with 2 elements"},
                 });
    expect_cases(read_text_list_arg, "files",
                 {
                     {"one path as text", R"({"files":"a.jpg"})",
                      "Paramètre files invalide : invalid type: string \"a.jpg\", expected a sequence"},
                     {"null element", R"({"files":["a.jpg",null]})",
                      "Paramètre files invalide : invalid type: null, expected a string"},
                     {"absent", R"({})", "Paramètre files invalide : invalid type: null, expected a sequence"},
                 });
    expect_cases(read_flag_arg, "vertical",
                 {
                     {"text true", R"({"vertical":"true"})",
                      "Paramètre vertical invalide : invalid type: string \"true\", expected a boolean"},
                     {"absent", R"({})", "Paramètre vertical invalide : invalid type: null, expected a boolean"},
                     {"false", R"({"vertical":false})", ""},
                 });
    expect_cases(
        read_text_arg, "folder",
        {
            {"number", R"({"folder":1})", "Paramètre folder invalide : invalid type: integer `1`, expected a string"},
            {"empty text", R"({"folder":""})", ""},
        });
}

}  // namespace
