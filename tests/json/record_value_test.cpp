/*
 * Reads records from an already parsed Value with read_record and checks either the record or the
 * exact error, which carries no position. Parameterised suites cover the keyed and positional
 * forms of Profile and each numeric kind at its edges. Plain tests cover repeated keys, kept
 * texts, unsigned fields, nested records in both forms, and optional, defaulted and any-value
 * fields. Faults follow the Value's own order: ascending keys for objects and element order for
 * arrays, not the order of the source text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/messages.hpp"
#include "json/record.hpp"
#include "json/sample_records.hpp"

namespace zv::json::test {
namespace {

// Lets the cases state their inputs as JSON text. Every input here is well-formed, so each fault
// comes from read_record.
Value parse(std::string_view text) { return Value::parse(text); }

struct Case {
    std::string input;
    std::string error;  // empty: the reading succeeds
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.input; }

class ProfileFromValue : public ::testing::TestWithParam<Case> {};

// Every accepted case must decode to the same Profile{"Ana", true, 7}, so each one has to spell
// exactly those three values.
TEST_P(ProfileFromValue, ReadsOrNamesTheFirstFault) {
    const auto read = read_record<Profile>(parse(GetParam().input));
    if (GetParam().error.empty()) {
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, (Profile{"Ana", true, 7}));
    } else {
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), GetParam().error);
    }
}

// Extra keys are ignored, including "Name" and " name", which differ from "name" by case or a
// leading space. A short array reports its length against the 3 fields, while a long one gets a
// separate message asking for fewer elements. Top-level scalars are refused, each naming its own
// type.
INSTANTIATE_TEST_SUITE_P(
    KeyedAndPositional, ProfileFromValue,
    ::testing::Values(
        Case{R"({"name":"Ana","active":true,"count":7})", ""},
        Case{R"({"count":7,"Name":"x","name":"Ana","active":true," name":1,"other":[{}]})", ""},
        Case{R"(["Ana",true,7])", ""}, Case{R"({})", "missing field `name`"},
        Case{R"({"Name":"Ana","active":true,"count":7})", "missing field `name`"},
        Case{R"({"name":"Ana","count":7})", "missing field `active`"},
        Case{R"({"name":"Ana","active":1,"count":7})", "invalid type: integer `1`, expected a boolean"},
        Case{R"({"name":"Ana","active":"true","count":7})", "invalid type: string \"true\", expected a boolean"},
        Case{R"({"name":null,"active":true,"count":7})", "invalid type: null, expected a string"},
        // Entries are visited in ascending key order: "active" sorts before "name".
        Case{R"({"name":5,"active":"yes","count":7})", "invalid type: string \"yes\", expected a boolean"},
        // A wrong type is reported before a missing key.
        Case{R"({"count":"7"})", "invalid type: string \"7\", expected u32"},
        Case{R"(["Ana",true])", "invalid length 2, expected struct Profile with 3 elements"},
        Case{R"([])", "invalid length 0, expected struct Profile with 3 elements"},
        Case{R"(["Ana",true,7,8])", "invalid length 4, expected fewer elements in array"},
        // Element by element: the type of the second element is checked before the length.
        Case{R"(["Ana","true"])", "invalid type: string \"true\", expected a boolean"},
        Case{R"(null)", "invalid type: null, expected struct Profile"},
        Case{R"(false)", "invalid type: boolean `false`, expected struct Profile"},
        Case{R"(5)", "invalid type: integer `5`, expected struct Profile"},
        Case{R"("Ana")", "invalid type: string \"Ana\", expected struct Profile"}));

// Parsing already reduced the repeated name to its last value, so the reader never sees Bob,
// whereas the text reader reports a duplicate field.
TEST(ProfileFromValue, RepeatedKeyOfTheParsedTextKeepsItsLastValue) {
    const auto read = read_record<Profile>(parse(R"({"name":"Bob","name":"Ana","active":true,"count":7})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name, "Ana");
}

// Strings are neither trimmed nor checked for control characters: the escaped NUL and the blanks
// around it survive. The explicit length 7 stops the expected string from ending at the NUL. The
// first read fails only because "active" is a string where the boolean belongs.
TEST(ProfileFromValue, TextsAreKeptUnchanged) {
    const auto read = read_record<Profile>(parse(R"(["  a\u0000b \t","active",0])"));
    ASSERT_FALSE(read.has_value());
    const auto kept = read_record<Profile>(parse(R"(["  a\u0000b \t",false,0])"));
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->name, std::string("  a\0b \t", 7));
}

// Each numeric kind against the whole numbers at and beyond its edges, fractions and other types.
struct NumberCase {
    std::string key;
    std::string number;
    std::string error;  // empty: accepted
};

// Shows a failing case as key=number.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.key << "=" << c.number; }

class NumberKinds : public ::testing::TestWithParam<NumberCase> {};

// Starts from a Measures object that is valid in every field and swaps in one number, so any error
// comes from that field alone. An accepted number must also come back equal through to_value.
TEST_P(NumberKinds, AcceptWholeNumbersInRangeOnly) {
    Value measures = parse(R"({"score":0,"total":0,"offset":0,"level":0,"ratio":0,"extra":null})");
    measures[GetParam().key] = parse(GetParam().number);
    const auto read = read_record<Measures>(measures);
    if (GetParam().error.empty()) {
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(to_value(*read)[GetParam().key], parse(GetParam().number));
    } else {
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), GetParam().error);
    }
}

// 9223372036854775808 fits a u64 and stays an integer, so for i64 it is an out-of-range value.
// -9223372036854775809 fits neither, so it becomes a double, and the type error prints it rounded
// as -9223372036854776000.0. The same split applies to u64 at 18446744073709551616. ratio accepts
// a whole number, and extra takes any value.
INSTANTIATE_TEST_SUITE_P(
    Edges, NumberKinds,
    ::testing::Values(
        NumberCase{"score", "9223372036854775807", ""}, NumberCase{"score", "-9223372036854775808", ""},
        NumberCase{"score", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
        NumberCase{"score", "-9223372036854775809",
                   "invalid type: floating point `-9223372036854776000.0`, expected i64"},
        NumberCase{"score", "3.5", "invalid type: floating point `3.5`, expected i64"}, NumberCase{"score", "-2", ""},
        NumberCase{"total", "18446744073709551615", ""},
        NumberCase{"total", "18446744073709551616",
                   "invalid type: floating point `18446744073709552000.0`, expected u64"},
        NumberCase{"total", "-1", "invalid value: integer `-1`, expected u64"}, NumberCase{"offset", "2147483647", ""},
        NumberCase{"offset", "-2147483648", ""},
        NumberCase{"offset", "2147483648", "invalid value: integer `2147483648`, expected i32"},
        NumberCase{"offset", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        NumberCase{"level", "255", ""}, NumberCase{"level", "256", "invalid value: integer `256`, expected u8"},
        NumberCase{"level", "true", "invalid type: boolean `true`, expected u8"}, NumberCase{"ratio", "7", ""},
        NumberCase{"ratio", "-0.25", ""}, NumberCase{"ratio", "\"0.5\"", "invalid type: string \"0.5\", expected f64"},
        NumberCase{"extra", "[1,{\"a\":null}]", ""}));

// Each value goes in as the third element of a positional Profile. A float with no fraction, such
// as 50.0 or 5e1, is still refused, because the number's kind decides, not its value; both print
// as 50.0.
TEST(UnsignedField, RefusesEveryOtherForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"4294967295", ""},
        {"4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"-1", "invalid value: integer `-1`, expected u32"},
        {"50.0", "invalid type: floating point `50.0`, expected u32"},
        {"5e1", "invalid type: floating point `50.0`, expected u32"},
        {"\"1\"", "invalid type: string \"1\", expected u32"},
        {"null", "invalid type: null, expected u32"},
        {"[1]", "invalid type: sequence, expected u32"},
        {"{}", "invalid type: map, expected u32"},
    };
    for (const auto& [number, error] : cases) {
        const auto read = read_record<Profile>(parse(R"(["Ana",true,)" + number + "]"));
        if (error.empty()) {
            EXPECT_TRUE(read.has_value()) << number;
        } else {
            EXPECT_EQ(error_of(read), error) << number;
        }
    }
}

// The two inputs swap forms at each level, the outer record and each chapter, and the keyed
// chapter lists its keys out of declared order.
TEST(NestedRecords, ReadInBothFormsAtEveryLevel) {
    const auto keyed = read_record<Album>(parse(
        R"({"title":"Mariage","chapters":[{"name":"Cérémonie","files":["a.jpg","b.jpg"]},["Soirée",[]]],"limit":3})"));
    ASSERT_TRUE(keyed.has_value()) << keyed.error();
    const Album expected{"Mariage", {{"Cérémonie", {"a.jpg", "b.jpg"}}, {"Soirée", {}}}, 3};
    EXPECT_EQ(*keyed, expected);

    const auto positional =
        read_record<Album>(parse(R"(["Mariage",[["Cérémonie",["a.jpg","b.jpg"]],{"files":[],"name":"Soirée"}],3])"));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(*positional, expected);
}

// An inner fault is reported as it is, without a path to the failing element, and the first bad
// element ends the reading.
TEST(NestedRecords, FaultOfAnElementEndsTheReading) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"title":"t","chapters":{}})", "invalid type: map, expected a sequence"},
        {R"({"title":"t","chapters":"a.jpg"})", "invalid type: string \"a.jpg\", expected a sequence"},
        {R"({"title":"t","chapters":[{"name":"c","files":[1]}]})", "invalid type: integer `1`, expected a string"},
        {R"({"title":"t","chapters":[{"name":"c"}]})", "missing field `files`"},
        {R"({"title":"t","chapters":[5]})", "invalid type: integer `5`, expected struct Chapter"},
        {R"({"title":"t","chapters":[["c"]]})", "invalid length 1, expected struct Chapter with 2 elements"},
        {R"({"title":"t","chapters":[],"limit":-1})", "invalid value: integer `-1`, expected u32"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(read_record<Album>(parse(text))), error) << text;
    }
}

// A missing key and an explicit null both leave limit empty.
TEST(OptionalField, AbsentOrNullGivesNothing) {
    for (const char* text : {R"({"title":"t","chapters":[]})", R"({"title":"t","chapters":[],"limit":null})"}) {
        const auto read = read_record<Album>(parse(text));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_FALSE(read->limit.has_value()) << text;
    }
    // The positional form needs every element, the optional one too.
    EXPECT_EQ(error_of(read_record<Album>(parse(R"(["t",[]])"))),
              "invalid length 2, expected struct Album with 3 elements");
}

// An explicit null is a value, so it is type-checked against the string instead of being replaced
// by the default. A required field such as name has no default to fall back on.
TEST(DefaultedField, TakesItsDefaultOnlyWhenAbsent) {
    const auto absent = read_record<Settings>(parse(R"({"name":"Karndel"})"));
    ASSERT_TRUE(absent.has_value()) << absent.error();
    EXPECT_EQ(*absent, (Settings{"Karndel", "studio", 512}));

    // The positional form has no absent field: a short array is short whatever the defaults.
    EXPECT_EQ(error_of(read_record<Settings>(parse(R"(["Karndel","p"])"))),
              "invalid length 2, expected struct Settings with 3 elements");

    EXPECT_EQ(error_of(read_record<Settings>(parse(R"({"name":"K","prefix":null})"))),
              "invalid type: null, expected a string");
    EXPECT_EQ(error_of(read_record<Settings>(parse(R"({"prefix":"p"})"))), "missing field `name`");
}

// A Value field stores null as given, but unlike an optional its key must still be present.
TEST(AnyValueField, KeepsNullButNotAnAbsentKey) {
    const auto with_null =
        read_record<Measures>(parse(R"({"score":1,"total":2,"offset":-3,"level":4,"ratio":0.5,"extra":null})"));
    ASSERT_TRUE(with_null.has_value()) << with_null.error();
    EXPECT_TRUE(with_null->extra.is_null());
    EXPECT_EQ(error_of(read_record<Measures>(parse(R"({"score":1,"total":2,"offset":-3,"level":4,"ratio":0.5})"))),
              "missing field `extra`");
}

}  // namespace
}  // namespace zv::json::test
