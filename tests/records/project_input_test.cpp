/*
 * Checks how a project-creation form is read: from a parsed Value by read_project_input, and from
 * a request payload by read_project_input_arg. kFullProjectForm is the complete keyed form and
 * expected_form is the ProjectInput it must give. form_with, form_without and as_array derive
 * variants from it: one key changed, some keys removed, or the same values as a positional array.
 * The refused cases pin which fault wins when several are present, and the exact text that is
 * reported.
 */
#include "records/project_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/args.hpp"

namespace {

using zv::json::Payload;
using zv::json::Value;
using zv::records::ProjectInput;
using zv::records::read_project_input;
using zv::records::read_project_input_arg;

constexpr const char* kFullProjectForm = R"({
    "coupleName": "Léa & Tom", "eventDate": "2025-06-21", "location": "Domaine", "eventType": "mariage",
    "packageName": "Premium", "photographer": "Ana", "videographer": "Ben", "assistants": "Cy",
    "hasDrone": true, "hasLiveTeaser": false, "hasAlbum": true, "contractLink": "https://x",
    "notes": "", "parentDir": "/studio"})";

// The fields follow the same declared order that as_array uses, ending with the three flags, the
// contract link, notes and parentDir.
ProjectInput expected_form() {
    return ProjectInput{"Léa & Tom", "2025-06-21", "Domaine", "mariage", "Premium",   "Ana", "Ben",
                        "Cy",        true,         false,     true,      "https://x", "",    "/studio"};
}

Value form_with(const std::string& key, Value value) {
    auto form = Value::parse(kFullProjectForm);
    form[key] = std::move(value);
    return form;
}

Value form_without(std::initializer_list<const char*> keys) {
    auto form = Value::parse(kFullProjectForm);
    for (const char* key : keys) {
        form.erase(key);
    }
    return form;
}

// Positions past the 14 known fields are filled with "extra", so lengths above 14 build over-long
// arrays, while lengths below 14 cut fields from the end.
Value as_array(std::size_t length) {
    const auto form = Value::parse(kFullProjectForm);
    const std::vector<const char*> order = {"coupleName",   "eventDate",    "location",   "eventType", "packageName",
                                            "photographer", "videographer", "assistants", "hasDrone",  "hasLiveTeaser",
                                            "hasAlbum",     "contractLink", "notes",      "parentDir"};
    Value array = Value::array();
    for (std::size_t i = 0; i < length; ++i) {
        array.push_back(i < order.size() ? form[order[i]] : Value("extra"));
    }
    return array;
}

TEST(ProjectInputTest, ReadsTheKeyedAndThePositionalForm) {
    auto with_extras = Value::parse(kFullProjectForm);
    // Key matching is exact: CoupleName and " notes" are unknown keys and are ignored, and so is
    // the nested array under theme.
    with_extras["CoupleName"] = "ignored";
    with_extras["theme"] = Value::array({1, 2});
    with_extras[" notes"] = nullptr;
    for (const auto& value : {Value::parse(kFullProjectForm), with_extras, as_array(14)}) {
        const auto read = read_project_input(value);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, expected_form());
    }
}

TEST(ProjectInputTest, RefusesWithTheFirstFaultInKeyOrderThenTheFirstMissingField) {
    struct Case {
        const char* name;
        Value value;
        std::string error;
    };
    // Type faults are checked over every key before any missing field is reported: with eventDate
    // missing and location set to 2.5, the type fault wins. Among type faults, the first key in
    // byte order is reported, so coupleName comes before notes. A 15-element array gets its own
    // message, unlike short ones. A 10-element array whose 9th element, hasDrone, is a string
    // reports that type fault rather than its short length.
    const std::vector<Case> cases = {
        {"empty object", Value::object(), "missing field `coupleName`"},
        {"capitalised key",
         [] {
             auto form = form_without({"coupleName"});
             form["CoupleName"] = "Léa";
             return form;
         }(),
         "missing field `coupleName`"},
        {"two missing", form_without({"notes", "eventDate"}), "missing field `eventDate`"},
        {"number for a flag", form_with("hasAlbum", 1), "invalid type: integer `1`, expected a boolean"},
        {"text for a flag", form_with("hasAlbum", "true"), "invalid type: string \"true\", expected a boolean"},
        {"null text", form_with("notes", nullptr), "invalid type: null, expected a string"},
        {"first key in byte order reported",
         [] {
             auto form = form_with("notes", 5);
             form["coupleName"] = true;
             return form;
         }(),
         "invalid type: boolean `true`, expected a string"},
        {"type fault before missing key",
         [] {
             auto form = form_without({"eventDate"});
             form["location"] = 2.5;
             return form;
         }(),
         "invalid type: floating point `2.5`, expected a string"},
        {"null", Value(), "invalid type: null, expected struct ProjectInput"},
        {"string", Value("x"), "invalid type: string \"x\", expected struct ProjectInput"},
        {"number", Value(-3), "invalid type: integer `-3`, expected struct ProjectInput"},
        {"13 elements", as_array(13), "invalid length 13, expected struct ProjectInput with 14 elements"},
        {"no element", Value::array(), "invalid length 0, expected struct ProjectInput with 14 elements"},
        {"15 elements", as_array(15), "invalid length 15, expected fewer elements in array"},
        {"9th element a string",
         [] {
             auto array = as_array(10);
             array[8] = "oui";
             return array;
         }(),
         "invalid type: string \"oui\", expected a boolean"},
    };
    for (const auto& c : cases) {
        const auto read = read_project_input(c.value);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST(ProjectInputTest, BlankTextsAreLeftToTheCommandBody) {
    // Only types are checked here: blank, partial or empty texts are read as given and left for
    // the command to judge.
    auto form = form_with("coupleName", "   ");
    form["eventDate"] = "2025";
    form["parentDir"] = "";
    const auto read = read_project_input(form);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->couple_name, "   ");
    EXPECT_EQ(read->event_date, "2025");
}

TEST(ProjectInputTest, TheArgumentIsTakenFromTheRequestAndItsFaultsFramed) {
    struct Case {
        const char* name;
        Payload payload;
        std::string error;
    };
    // Every fault of the argument, whether it comes from the payload or from the form inside it,
    // is prefixed with this frame.
    const std::string frame = "invalid args `input` for command `create_project_structure`: ";
    // A payload that is not an object is reported the same way as a missing input, and a bytes
    // payload gets its own message.
    const std::vector<Case> cases = {
        {"no input", Payload::json(Value::object()),
         frame + "command create_project_structure missing required key input"},
        {"payload not an object", Payload::json(Value::array({1})),
         frame + "command create_project_structure missing required key input"},
        {"bytes", Payload::bytes("raw"),
         frame +
             "command create_project_structure expected a value for key input but the IPC call used a bytes payload"},
        {"null input", Payload::json(Value::parse(R"({"input":null})")),
         frame + "invalid type: null, expected struct ProjectInput"},
        {"empty form", Payload::json(Value::parse(R"({"input":{}})")), frame + "missing field `coupleName`"},
    };
    for (const auto& c : cases) {
        const auto read = read_project_input_arg(c.payload);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST(ProjectInputTest, ARepeatedKeyInTheRequestKeepsItsLastValue) {
    std::string text = R"({"input":)" + std::string(kFullProjectForm);
    // The inserted coupleName comes first in the text, so the form's own coupleName is the later
    // one. Unlike the journal and manifest readers, which refuse a repeated key, parsing the
    // request into a Value keeps the last value.
    text.insert(text.find("\"coupleName\""), R"("coupleName": "first", )");
    text += "}";
    const auto read = read_project_input_arg(Payload::json(Value::parse(text)));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->couple_name, "Léa & Tom");
}

}  // namespace
