/*
 * Checks that a std::map member is written, read and refused like a JSON object. The written text
 * is compared with a Value object built from the same pairs. It is then read back through both the
 * text reader and the Value reader. Malformed maps and counts must give exact messages: text
 * errors carry a position, Value errors none.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json/record.hpp"
#include "json/sample_records.hpp"

namespace zv::json::test {
namespace {

// Keys that sort differently as bytes than as letters: upper case first, then lower case, then
// the multi-byte ones; a quote and a control character that must be escaped.
const Tally kMixedKeys{"t", {{"JPG", 2}, {"Zèbre", 18446744073709551615ULL}, {"a\"b\n", 0}, {"é", 1}}};

// The texts can only match if the Value object writes its keys in the byte order the map iterates
// in, and escapes the quote and newline of "a\"b\n" the same way.
TEST(MapField, WritesTheSameTextAsAValueObject) {
    Value counts = Value::object();
    for (const auto& [key, count] : kMixedKeys.counts) {
        counts[key] = count;
    }
    const std::string written = write_record(kMixedKeys);
    EXPECT_EQ(written, R"({"label":"t","counts":)" + write_value(counts) + "}");
    // An empty map is still written, as {}, rather than dropped from the record.
    EXPECT_EQ(write_record(Tally{"t", {}}), R"({"label":"t","counts":{}})");
    EXPECT_EQ(to_value(kMixedKeys)["counts"], counts);
}

// kMixedKeys holds the largest u64 count, so both readers must keep that count exact instead of
// passing it through a double.
TEST(MapField, ReadsBackWhatItWroteFromTextAndFromAValue) {
    const std::string written = write_record(kMixedKeys);
    const auto from_text = read_record_text<Tally>(written);
    ASSERT_TRUE(from_text.has_value()) << from_text.error();
    EXPECT_EQ(*from_text, kMixedKeys);
    const auto from_value = read_record<Tally>(Value::parse(written));
    ASSERT_TRUE(from_value.has_value()) << from_value.error();
    EXPECT_EQ(*from_value, kMixedKeys);
}

// The input {"B":1,"A":2,"B":3} reads as A=2, B=3. The second B overwrites the first instead of
// being refused as a duplicate, and the two readers agree on this.
TEST(MapField, RepeatedKeyKeepsTheLastValueAsAParsedValueDoes) {
    const std::string text = R"({"label":"t","counts":{"B":1,"A":2,"B":3}})";
    const Tally expected{"t", {{"A", 2}, {"B", 3}}};
    EXPECT_EQ(read_record_text<Tally>(text), expected);
    EXPECT_EQ(read_record<Tally>(Value::parse(text)), expected);
}

// In the text cases, a wrong-type array is reported at the character before its opening bracket
// (column 22 is the colon), while a scalar is reported at its last character (null ends at 26). A
// float such as 1.5 is refused for a u64 rather than truncated.
TEST(MapField, RefusesOtherFormsAndFaultyCounts) {
    const std::vector<std::pair<std::string, std::string>> from_text = {
        {R"({"label":"t","counts":[]})", "invalid type: sequence, expected a map at line 1 column 22"},
        {R"({"label":"t","counts":null})", "invalid type: null, expected a map at line 1 column 26"},
        {R"({"label":"t","counts":{"a":-1}})", "invalid value: integer `-1`, expected u64 at line 1 column 29"},
        {R"({"label":"t","counts":{"a":"1"}})", "invalid type: string \"1\", expected u64 at line 1 column 30"},
        {R"({"label":"t","counts":{"a" 1}})", "expected `:` at line 1 column 28"},
        {R"({"label":"t","counts":{"a":1,}})", "trailing comma at line 1 column 30"},
    };
    for (const auto& [text, error] : from_text) {
        EXPECT_EQ(error_of(read_record_text<Tally>(text)), error) << text;
    }
    const std::vector<std::pair<std::string, std::string>> from_value = {
        {R"({"label":"t","counts":[]})", "invalid type: sequence, expected a map"},
        {R"({"label":"t","counts":{"a":1.5}})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"label":"t"})", "missing field `counts`"},
    };
    for (const auto& [text, error] : from_value) {
        EXPECT_EQ(error_of(read_record<Tally>(Value::parse(text))), error) << text;
    }
}

}  // namespace
}  // namespace zv::json::test
