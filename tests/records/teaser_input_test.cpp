/*
 * Checks read_teaser_input, which takes the "input" member of a create_teaser_structure payload
 * and reads it as a nine-field teaser record. Keys of other records are skipped. Every fault
 * carries the command's frame, and the first fault found is the one reported. A nine-element array
 * is read positionally, and any other length is refused.
 */
#include "records/teaser_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/args.hpp"

namespace {

using zv::json::Payload;
using zv::json::Value;
using zv::records::read_teaser_input;
using zv::records::TeaserInput;

constexpr const char* kFullTeaserForm = R"({"coupleName":"Léa","eventDate":"2025-06-21","location":"Lyon",
    "format":"Vertical","musicNotes":"","introText":"Bonjour","sequencesNotes":"—","hasLogo":true,
    "parentDir":"/teasers"})";

// Builds the payload as the command receives it, with the form under "input" next to a null
// "projectId".
Payload request(Value input) { return Payload::json(Value{{"input", std::move(input)}, {"projectId", nullptr}}); }

// "eventType" and "notes" are not teaser fields. The read succeeds only because unknown keys are
// ignored, whatever their type.
TEST(TeaserInputTest, ReadsTheFormAndSkipsKeysOfOtherRecords) {
    auto form = Value::parse(kFullTeaserForm);
    form["eventType"] = "mariage";
    form["notes"] = Value::object();
    const auto read = read_teaser_input(request(form));
    ASSERT_TRUE(read.has_value()) << read.error();
    // Any text is a format; only the body tells "vertical" from the rest.
    EXPECT_EQ(*read, (TeaserInput{"Léa", "2025-06-21", "Lyon", "Vertical", "", "Bonjour", "—", true, "/teasers"}));
}

TEST(TeaserInputTest, RefusesWithTheCommandFrame) {
    const std::string frame = "invalid args `input` for command `create_teaser_structure`: ";
    // Returns the full form with the given keys erased, so a test can drop more than one field at
    // once.
    auto without = [](std::initializer_list<const char*> keys) {
        auto form = Value::parse(kFullTeaserForm);
        for (const char* key : keys) {
            form.erase(key);
        }
        return form;
    };
    auto with = [](const char* key, Value value) {
        auto form = Value::parse(kFullTeaserForm);
        form[key] = std::move(value);
        return form;
    };
    // Builds an array of the given length whose eighth element (index 7, the hasLogo slot) is
    // false and whose other elements are the string "t". Nine elements therefore type-check as a
    // whole record.
    auto positional = [](std::size_t length) {
        Value array = Value::array();
        for (std::size_t i = 0; i < length; ++i) {
            array.push_back(i == 7 ? Value(false) : Value("t"));
        }
        return array;
    };
    struct Case {
        const char* name;
        Payload payload;
        std::string error;
    };
    // With two fields missing, only format is named. In the "intro sorts before sequences" case
    // both fields have the wrong type, and introText's array is reported because its key is
    // visited first.
    const std::vector<Case> cases = {
        {"no input", Payload::json(Value::object()),
         frame + "command create_teaser_structure missing required key input"},
        {"missing format", request(without({"format"})), frame + "missing field `format`"},
        {"missing format and logo", request(without({"hasLogo", "format"})), frame + "missing field `format`"},
        {"logo as text", request(with("hasLogo", "true")), frame + "invalid type: string \"true\", expected a boolean"},
        {"null format", request(with("format", nullptr)), frame + "invalid type: null, expected a string"},
        {"intro sorts before sequences", request([&] {
             auto form = with("sequencesNotes", 3);
             form["introText"] = Value::array();
             return form;
         }()),
         frame + "invalid type: sequence, expected a string"},
        {"8 elements", request(positional(8)), frame + "invalid length 8, expected struct TeaserInput with 9 elements"},
        {"10 elements", request(positional(10)), frame + "invalid length 10, expected fewer elements in array"},
        {"input a number", request(Value(7)), frame + "invalid type: integer `7`, expected struct TeaserInput"},
    };
    for (const auto& c : cases) {
        const auto read = read_teaser_input(c.payload);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
    // The positional form of exactly nine elements is accepted, which confirms the 8 and 10 cases
    // fail on length alone.
    EXPECT_TRUE(read_teaser_input(request(positional(9))).has_value());
}

}  // namespace
