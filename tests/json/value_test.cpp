/*
 * Checks the text forms of the JSON value layer. describe_value names a found value for messages.
 * The string escaping must be the same through write_value and append_json_string. write_value
 * gives compact output with sorted keys and shortest floats, and copes with very deep nesting.
 * write_record keeps a record's declared field order, while to_value followed by write_value gives
 * the keys sorted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/sample_records.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace zv::json::test {
namespace {

TEST(DescribeValue, NamesWhatWasFound) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(nullptr), "null"},
        {Value(true), "boolean `true`"},
        {Value(false), "boolean `false`"},
        {Value(std::uint64_t{18446744073709551615ULL}), "integer `18446744073709551615`"},
        {Value(std::int64_t{-9223372036854775807LL - 1}), "integer `-9223372036854775808`"},
        {Value(2.0), "floating point `2.0`"},
        {Value(0.1), "floating point `0.1`"},
        {Value(-1.5), "floating point `-1.5`"},
        {Value(1e300), "floating point `1" + std::string(300, '0') + ".0`"},
        {Value(1e-7), "floating point `0.0000001`"},
        {Value(18446744073709551616.0), "floating point `18446744073709552000.0`"},
        {Value("a\"b\\c\td\n\x01"), "string \"a\\\"b\\\\c\\td\\n\\u{1}\""},
        {Value("é"), "string \"é\""},
        // U+0085 and U+009F are controls too; U+00A0 (no-break space) is not.
        {Value("a\xC2\x85"
               "b\xC2\x9F\xC2\xA0"),
         "string \"a\\u{85}b\\u{9f}\xC2\xA0\""},
        {Value::array({1}), "sequence"},
        {Value::object(), "map"},
    };
    for (const auto& [value, description] : cases) {
        // dump() in the failure message shows which case failed.
        EXPECT_EQ(describe_value(value), description) << value.dump();
    }
}

TEST(WriteValue, EscapesByTheOneRule) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", R"("plain")"},
        {"\"\\", R"("\"\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/é😀", "\"\x7f/é😀\""},
        {"C:\\Photos\\a.jpg", R"("C:\\Photos\\a.jpg")"},
        // Bytes that are not UTF-8 are written as the replacement character.
        {"a\xFF"
         "b\xC3",
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\""},
    };
    // Both entry points must give the same bytes for every case.
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(write_value(Value(text)), written);
        std::string appended;
        append_json_string(appended, text);
        EXPECT_EQ(appended, written);
    }
}

TEST(WriteValue, CompactWithSortedKeysAndShortestFloats) {
    const Value value = Value::parse(R"({"b":[1,-2,2.0,0.1,1e300,true,null],"a":{"z":"","y":{}},"A":[]})");
    // Keys sort bytewise, so "A" comes before "a". Here 1e300 is written in exponent form, unlike
    // in describe_value.
    EXPECT_EQ(write_value(value), R"({"A":[],"a":{"y":{},"z":""},"b":[1,-2,2.0,0.1,1e+300,true,null]})");
}

TEST(WriteValue, DeepNestingDoesNotExhaustTheStack) {
    Value deep = Value::array();
    Value* innermost = &deep;
    // innermost always points at the most recently added array. Each push_back changes only that
    // array, so the outer elements are never moved. The result is 100,000 arrays inside deep,
    // which makes 100,001 bracket pairs in all.
    for (int level = 0; level < 100000; ++level) {
        innermost->push_back(Value::array());
        innermost = &innermost->back();
    }
    const std::string text = write_value(deep);
    EXPECT_EQ(text, std::string(100001, '[') + std::string(100001, ']'));
}

TEST(WriteRecord, DeclaredOrderEveryKeyAbsentOptionalNull) {
    // The nullopt limit is still written, as null, in its declared place.
    const Album album{"Mariage", {{"Cérémonie", {"a.jpg"}}}, std::nullopt};
    EXPECT_EQ(write_record(album),
              R"({"title":"Mariage","chapters":[{"name":"Cérémonie","files":["a.jpg"]}],"limit":null})");
    // -2147483647 - 1 spells the lowest 32-bit int, because the literal 2147483648 does not fit in
    // an int. The extra field's keys come out sorted even inside a record.
    const Measures measures{-5, 18446744073709551615ULL, -2147483647 - 1, 255, 2.0, Value::parse(R"({"b":1,"a":[]})")};
    EXPECT_EQ(
        write_record(measures),
        R"({"score":-5,"total":18446744073709551615,"offset":-2147483648,"level":255,"ratio":2.0,"extra":{"a":[],"b":1}})");
}

TEST(ToValue, ObjectKeysComeOutSorted) {
    const Profile profile{"Ana", true, 7};
    // Going through to_value drops the declared order, and write_value then sorts the keys.
    EXPECT_EQ(write_value(to_value(profile)), R"({"active":true,"count":7,"name":"Ana"})");
    const Album album{"t", {}, 3};
    EXPECT_EQ(write_value(to_value(album)), R"({"chapters":[],"limit":3,"title":"t"})");
}

}  // namespace
}  // namespace zv::json::test
