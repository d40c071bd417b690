/*
 * Feeds raw text to read_record_text and checks either the decoded record or the exact first
 * error, whose position is a 1-based line and a byte column. Two parameterised suites list
 * record-level faults (missing, duplicate or mistyped fields, wrong array lengths, trailing input)
 * and pure syntax faults (EOF, escapes, numbers, UTF-8 and surrogates). The plain tests cover key
 * order, skipped values of great depth, the nesting limit on kept Value fields, number kinds,
 * nested records, defaults, every truncation of one text and a write-then-read round trip. Faults
 * are met in the order of the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/sample_records.hpp"

namespace zv::json::test {
namespace {

// Holds one input and the exact message it must fail with; every case in both suites is expected
// to fail.
struct TextCase {
    std::string text;
    std::string error;  // the whole message, position included
};

// gtest uses this to print a parameter in failure reports, so a failing case shows its input text.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.text; }

class ProfileFromText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProfileFromText, ReportsTheFirstFaultInTextOrderWithItsPosition) {
    const auto read = read_record_text<Profile>(GetParam().text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), GetParam().error);
}

// The column is where the reader stood when it noticed the fault. A missing field is found only at
// the closing brace: 25 in the second case, which is that text's length. A duplicate is found at
// the closing quote of the second key (18), and a wrong scalar at its last character (the 5 at 9).
// "Name" differs from "name" by case, so it is skipped as unknown. Unlike the Value reader, an
// array with a fourth element is refused as trailing characters at that element.
INSTANTIATE_TEST_SUITE_P(
    RecordFaults, ProfileFromText,
    ::testing::Values(
        TextCase{R"({})", "missing field `name` at line 1 column 2"},
        TextCase{R"({"active":true,"count":1})", "missing field `name` at line 1 column 25"},
        TextCase{R"({"Name":"a","active":true,"count":1})", "missing field `name` at line 1 column 36"},
        TextCase{R"({"name":"a","name":"b","active":true,"count":1})", "duplicate field `name` at line 1 column 18"},
        // The text's order, not the key order, decides which fault comes first.
        TextCase{R"({"name":5,"active":"yes"})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        TextCase{R"({"count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        TextCase{R"({"count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
        TextCase{R"({"count":[1]})", "invalid type: sequence, expected u32 at line 1 column 9"},
        TextCase{R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        TextCase{R"(["a",true])", "invalid length 2, expected struct Profile with 3 elements at line 1 column 10"},
        TextCase{R"(["a",true,1,2])", "trailing characters at line 1 column 13"},
        TextCase{R"(["a",true,1,])", "trailing comma at line 1 column 13"},
        TextCase{R"(["a",true,1)", "EOF while parsing a list at line 1 column 11"},
        TextCase{R"("a")", "invalid type: string \"a\", expected struct Profile at line 1 column 3"},
        TextCase{"null", "invalid type: null, expected struct Profile at line 1 column 4"},
        TextCase{R"({"name":"a","active":true,"count":1}{})", "trailing characters at line 1 column 37"},
        TextCase{"{\n  \"name\": \"a\",\n  \"active\": x\n}", "expected value at line 3 column 13"}));

INSTANTIATE_TEST_SUITE_P(
    SyntaxFaults, ProfileFromText,
    ::testing::Values(TextCase{"", "EOF while parsing a value at line 1 column 0"},
                      TextCase{" \t\r\n ", "EOF while parsing a value at line 2 column 1"},
                      TextCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
                      TextCase{R"({"name":"a")", "EOF while parsing an object at line 1 column 11"},
                      TextCase{R"({"name":)", "EOF while parsing a value at line 1 column 8"},
                      TextCase{R"({"name":"ab)", "EOF while parsing a string at line 1 column 11"},
                      TextCase{R"({"name" "a"})", "expected `:` at line 1 column 9"},
                      TextCase{R"({"name":"a" "active":true})", "expected `,` or `}` at line 1 column 13"},
                      TextCase{R"({"other":[1 2]})", "expected `,` or `]` at line 1 column 13"},
                      TextCase{R"({"active":tru})", "expected ident at line 1 column 14"},
                      TextCase{R"({"active":nul)", "EOF while parsing a value at line 1 column 13"},
                      TextCase{R"({"active":+1})", "expected value at line 1 column 11"},
                      TextCase{R"({1:2})", "key must be a string at line 1 column 2"},
                      TextCase{R"({"name":"a",})", "trailing comma at line 1 column 13"},
                      TextCase{R"({"other":{"a":1,}})", "trailing comma at line 1 column 17"},
                      TextCase{R"({"name":"a\qb"})", "invalid escape at line 1 column 12"},
                      TextCase{R"({"name":"\u12G4"})", "invalid escape at line 1 column 14"},
                      TextCase{R"({"count":01})", "invalid number at line 1 column 11"},
                      TextCase{R"({"count":-})", "invalid number at line 1 column 11"},
                      TextCase{R"({"count":1.})", "invalid number at line 1 column 12"},
                      TextCase{R"({"count":1e+})", "invalid number at line 1 column 13"},
                      TextCase{R"({"count":1e400})", "number out of range at line 1 column 14"},
                      TextCase{R"({"other":-2e308})", "number out of range at line 1 column 15"},
                      TextCase{"{\"name\":\"a\xFF\"}", "invalid unicode code point at line 1 column 11"},
                      TextCase{"{\"name\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 10"},
                      TextCase{"{\"name\":\"\xC0\xAF\"}", "invalid unicode code point at line 1 column 10"},
                      TextCase{"{\"other\":\"a\xE2\x82\"}", "invalid unicode code point at line 1 column 13"},
                      TextCase{"{\"name\":\"a\xE2\x82", "EOF while parsing a string at line 1 column 12"},
                      TextCase{"{\"name\":\"a\xFF", "invalid unicode code point at line 1 column 11"},
                      TextCase{"{\"name\":\"a\tb\"}",
                               "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
                      TextCase{R"({"name":"\ud800"})", "unexpected end of hex escape at line 1 column 16"},
                      TextCase{R"({"name":"\ud800\u0041"})",
                               "lone leading surrogate in hex escape at line 1 column 21"},
                      TextCase{R"({"name":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"}));

// Keys may come in any order with blanks and \r\n around tokens. Unknown keys such as x are
// skipped whatever they hold, even when repeated. The positional array form gives the same
// Profile.
TEST(ProfileFromText, ReadsAnyKeyOrderBlanksAndSkippedValues) {
    const std::vector<std::string> texts = {
        R"({"name":"Ana","active":true,"count":7})",
        " {\r\n \"count\" : 7 ,\t\"active\":true , \"name\" :\"Ana\" } \r\n",
        R"({"x":{"a":[1,2.5e-3,"\u00e9",null,true,{"b":{}}]},"name":"Ana","x":0,"active":true,"count":7})",
        R"(["Ana",true,7])",
        " [ \"Ana\" , true , 7 ] \n",
    };
    for (const auto& text : texts) {
        const auto read = read_record_text<Profile>(text);
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
        EXPECT_EQ(*read, (Profile{"Ana", true, 7})) << text;
    }
}

TEST(ProfileFromText, DecodesEscapesAndSurrogatePairs) {
    const auto read =
        read_record_text<Profile>(R"({"name":"\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00é","active":false,"count":0})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name, "\"\\/\b\f\n\r\tAé\xF0\x9F\x98\x80é");
}

// A skipped value is not held to the depth limit of kept values: 100000 nested arrays and 50000
// nested objects are accepted. An unclosed one still fails at the end of the text, column 9 for
// the prefix plus 100000 brackets.
TEST(SkippedValue, MayNestWithoutLimitAndIsStillChecked) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto read = read_record_text<Profile>(R"({"other":)" + deep + R"(,"name":"a","active":true,"count":1})");
    ASSERT_TRUE(read.has_value()) << read.error();

    const std::string deep_objects = [] {
        std::string text;
        for (int level = 0; level < 50000; ++level) {
            text += "{\"k\":";
        }
        text += "0";
        text += std::string(50000, '}');
        return text;
    }();
    EXPECT_TRUE(read_record_text<Profile>(R"({"other":)" + deep_objects + R"(,"name":"a","active":true,"count":1})"));

    const auto unclosed = read_record_text<Profile>(R"({"other":)" + std::string(100000, '['));
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(unclosed.error(), "EOF while parsing a list at line 1 column 100009");
}

// The record's own object is the first of at most 127 nested arrays and objects.
TEST(KeptValue, NestingBeyondTheLimitIsRefused) {
    // The prefix before the arrays is 62 characters long. In nested(127), the 127th bracket, the
    // first one past the limit, sits at column 62 + 127 = 189. nested(100000) stops at that same
    // bracket.
    const auto nested = [](std::size_t arrays) {
        return R"({"score":1,"total":2,"offset":3,"level":4,"ratio":0.5,"extra":)" + std::string(arrays, '[') +
               std::string(arrays, ']') + "}";
    };
    // The 126 arrays plus the record's own object make 127 levels, the most allowed, and the kept
    // value dumps back unchanged.
    const auto at_limit = read_record_text<Measures>(nested(126));
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_EQ(at_limit->extra.dump(), std::string(126, '[') + std::string(126, ']'));

    EXPECT_EQ(error_of(read_record_text<Measures>(nested(127))), "recursion limit exceeded at line 1 column 189");
    EXPECT_EQ(error_of(read_record_text<Measures>(nested(100000))), "recursion limit exceeded at line 1 column 189");
}

// An integer that fits a u64 stays unsigned, and a negative that fits an i64 stays signed; one
// past either edge becomes a double. -0 stays an integer zero. 1e-400 underflows to 0.0 instead of
// failing the way 1e400 does. The type() check makes the kind count as well as the value.
TEST(KeptValue, NumbersKeepTheirKind) {
    struct NumberCase {
        std::string text;
        Value expected;
    };
    const std::vector<NumberCase> cases = {
        {"18446744073709551615", Value(std::uint64_t{18446744073709551615ULL})},
        {"18446744073709551616", Value(18446744073709551616.0)},
        {"-9223372036854775808", Value(std::int64_t{-9223372036854775807LL - 1})},
        {"-9223372036854775809", Value(-9223372036854775809.0)},
        {"-0", Value(std::int64_t{0})},
        {"1e-400", Value(0.0)},
        {"4.9e-324", Value(4.9e-324)},
        {"1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"0.1", Value(0.1)},
        {"1E2", Value(100.0)},
        {"123456789012345678901234567890", Value(123456789012345678901234567890.0)},
    };
    for (const auto& c : cases) {
        const auto read = read_record_text<Measures>(
            R"({"score":1,"total":2,"offset":3,"level":4,"ratio":0.5,"extra":)" + c.text + "}");
        ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
        EXPECT_EQ(read->extra.type(), c.expected.type()) << c.text;
        EXPECT_EQ(read->extra, c.expected) << c.text;
    }
}

// A repeated record field is an error, but a repeated key inside a kept Value keeps its last value
// without complaint.
TEST(KeptValue, RepeatedKeyInsideKeepsTheLastValue) {
    const auto read =
        read_record_text<Measures>(R"({"score":1,"total":2,"offset":3,"level":4,"ratio":0.5,"extra":{"a":1,"a":2}})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->extra, Value::parse(R"({"a":2})"));
}

TEST(NestedRecordsFromText, ListsOfRecordsInBothForms) {
    const auto read = read_record_text<Album>(
        R"({"chapters":[{"name":"Cérémonie","files":["a.jpg"]},["Soirée",[]]],"limit":null,"title":"Mariage"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (Album{"Mariage", {{"Cérémonie", {"a.jpg"}}, {"Soirée", {}}}, std::nullopt}));

    // Positions are absolute in the whole text, even for faults inside a nested chapter: the
    // chapter without files is reported at its own closing brace, column 37.
    const std::vector<std::pair<std::string, std::string>> faults = {
        {R"({"title":"t","chapters":[{"name":"c","files":[1]}]})",
         "invalid type: integer `1`, expected a string at line 1 column 47"},
        {R"({"title":"t","chapters":[{"name":"c","name":"d"}]})", "duplicate field `name` at line 1 column 43"},
        {R"({"title":"t","chapters":[{"name":"c"}]})", "missing field `files` at line 1 column 37"},
        {R"({"title":"t","chapters":{"name":"c"}})", "invalid type: map, expected a sequence at line 1 column 24"},
        {R"({"title":"t","chapters":[],"limit":"3"})", "invalid type: string \"3\", expected u32 at line 1 column 38"},
        {R"({"title":"t","chapters":[],"limit":nil})", "expected ident at line 1 column 37"},
    };
    for (const auto& [text, error] : faults) {
        EXPECT_EQ(error_of(read_record_text<Album>(text)), error) << text;
    }
}

// Absent keys take their field_or defaults, but a one-element array still fails, since the
// positional form needs all three elements.
TEST(DefaultedFieldFromText, AbsentKeysTakeTheirDefaultsAShortArrayIsShort) {
    const auto read = read_record_text<Settings>(R"({"name":"Karndel"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (Settings{"Karndel", "studio", 512}));
    EXPECT_EQ(error_of(read_record_text<Settings>(R"(["Karndel"])")),
              "invalid length 1, expected struct Settings with 3 elements at line 1 column 11");
}

// Each proper prefix, from empty up to one byte short, must fail with the column equal to its
// length, so the fault is always found at the cut. This holds only because the full text is valid,
// so no earlier fault can be reached first.
TEST(TruncatedText, EveryCutFailsWhereTheTextEnds) {
    const std::string text =
        R"({"title":"Mari\u00e9s","chapters":[{"name":"é","files":["a.jpg",""]},["b",[]]],"limit":12,"x":[true,null,{"y":-1.5e3}]})";
    ASSERT_TRUE(read_record_text<Album>(text).has_value());
    for (std::size_t length = 0; length < text.size(); ++length) {
        const auto read = read_record_text<Album>(text.substr(0, length));
        ASSERT_FALSE(read.has_value()) << length;
        // A number cut after its sign, point or exponent mark is malformed rather than unfinished.
        EXPECT_TRUE(read.error().starts_with("EOF while parsing ") || read.error().starts_with("invalid number"))
            << read.error();
        EXPECT_TRUE(read.error().ends_with(" at line 1 column " + std::to_string(length))) << read.error();
    }
}

// The title mixes a quote, backslash, tab, the raw bytes \x01 and \x7f, and accented and emoji
// characters. The largest u32 fills the optional limit. Both readers must return an equal Album
// from the written text.
TEST(WrittenRecord, ReadsBackEqualWhateverItsTextsHold) {
    const Album album{
        "\"quoted\" \\ back\tslash\x01\x7f é 😀", {{"C:\\Photos\\Cérémonie", {"a\nb.jpg", ""}}, {"", {}}}, 4294967295U};
    const std::string text = write_record(album);
    const auto read = read_record_text<Album>(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    EXPECT_EQ(*read, album);
    const auto from_value = read_record<Album>(Value::parse(text));
    ASSERT_TRUE(from_value.has_value()) << from_value.error();
    EXPECT_EQ(*from_value, album);
}

}  // namespace
}  // namespace zv::json::test
