/*
 * Checks the argument readers that pull key "k" for command "cmd" out of an IPC payload. Each
 * reader is wrapped so that a success is written back as JSON text and an error is compared after
 * a fixed prefix naming the key and command. This lets a single parameterised table cover every
 * kind. Further tests cover missing keys, non-object payloads, bytes payloads and the message
 * format of long_arg.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json/args.hpp"
#include "json/sample_records.hpp"

namespace zv::json::test {
namespace {

// Every argument kind, read from {"k": <value>}, gives either its value written back as JSON
// or the inner text of its refusal.
using Reader = std::function<Result<std::string>(const Payload&)>;

// Adapts any reader taking (payload, command, key) into a Reader. The value is re-serialised with
// write_record so that every kind compares as a string.
template <class T>
Reader reader_of(Result<T> (*read)(const Payload&, std::string_view, std::string_view)) {
    return [read](const Payload& payload) -> Result<std::string> {
        auto value = read(payload, "cmd", "k");
        if (!value) {
            return std::unexpected(value.error());
        }
        return write_record(*value);
    };
}

struct KindCase {
    std::string kind;
    std::string value;   // the JSON under "k"
    std::string result;  // the value written back, or the inner text of the error
    bool accepted;
};

// Lets gtest name a failing parameter by its kind and JSON value.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.kind << " <- " << c.value; }

Reader reader_named(const std::string& kind) {
    if (kind == "text") return reader_of(&arg_text);
    if (kind == "optional text") return reader_of(&arg_optional_text);
    if (kind == "optional count") return reader_of(&arg_optional_count);
    if (kind == "integer") return reader_of(&arg_integer);
    if (kind == "size") return reader_of(&arg_size);
    if (kind == "flag") return reader_of(&arg_flag);
    if (kind == "any") return reader_of(&arg_any);
    if (kind == "text list") return reader_of(&arg_text_list);
    // Any kind not listed above, such as "record", reads a Profile.
    return reader_of(&arg_record<Profile>);
}

class ArgumentKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ArgumentKinds, AcceptTheirTypeOnly) {
    const auto& c = GetParam();
    // "other" comes before "k" in the payload, so a reader that took the first member would read
    // the wrong value.
    const auto read = reader_named(c.kind)(Payload::json(Value::parse(R"({"other":1,"k":)" + c.value + "}")));
    if (c.accepted) {
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, c.result);
    } else {
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "invalid args `k` for command `cmd`: " + c.result);
    }
}

// Counts accept 0 to 4294967295, integers the full i64 range and sizes up to the u64 maximum. A
// number past u64, or one written with an exponent or a fraction, is reported as floating point
// even when its value is integral. "any" writes object keys back in sorted order.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentKinds,
    ::testing::Values(
        KindCase{"text", R"("")", R"("")", true}, KindCase{"text", R"(" a ")", R"(" a ")", true},
        KindCase{"text", "null", "invalid type: null, expected a string", false},
        KindCase{"text", "5", "invalid type: integer `5`, expected a string", false},
        KindCase{"text", "true", "invalid type: boolean `true`, expected a string", false},
        KindCase{"text", "[]", "invalid type: sequence, expected a string", false},
        KindCase{"text", "{}", "invalid type: map, expected a string", false},
        KindCase{"optional text", "null", "null", true}, KindCase{"optional text", R"("p")", R"("p")", true},
        KindCase{"optional text", "1.5", "invalid type: floating point `1.5`, expected a string", false},
        KindCase{"optional count", "null", "null", true}, KindCase{"optional count", "4294967295", "4294967295", true},
        KindCase{"optional count", "0", "0", true},
        KindCase{"optional count", "-1", "invalid value: integer `-1`, expected u32", false},
        KindCase{"optional count", "4294967296", "invalid value: integer `4294967296`, expected u32", false},
        KindCase{"optional count", "1.5", "invalid type: floating point `1.5`, expected u32", false},
        KindCase{"optional count", R"("5")", "invalid type: string \"5\", expected u32", false},
        KindCase{"integer", "-9223372036854775808", "-9223372036854775808", true},
        KindCase{"integer", "9223372036854775807", "9223372036854775807", true},
        KindCase{"integer", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64", false},
        KindCase{"integer", "18446744073709551616",
                 "invalid type: floating point `18446744073709552000.0`, expected i64", false},
        KindCase{"integer", "1e2", "invalid type: floating point `100.0`, expected i64", false},
        KindCase{"integer", "null", "invalid type: null, expected i64", false},
        KindCase{"size", "18446744073709551615", "18446744073709551615", true},
        KindCase{"size", "-1", "invalid value: integer `-1`, expected u64", false},
        KindCase{"size", "2.0", "invalid type: floating point `2.0`, expected u64", false},
        KindCase{"size", "false", "invalid type: boolean `false`, expected u64", false},
        KindCase{"flag", "false", "false", true},
        KindCase{"flag", "0", "invalid type: integer `0`, expected a boolean", false},
        KindCase{"flag", R"("true")", "invalid type: string \"true\", expected a boolean", false},
        KindCase{"flag", "null", "invalid type: null, expected a boolean", false},
        KindCase{"any", "null", "null", true},
        KindCase{"any", R"({"b":[1.5],"a":"x"})", R"({"a":"x","b":[1.5]})", true},
        KindCase{"text list", "[]", "[]", true}, KindCase{"text list", R"(["a","b"])", R"(["a","b"])", true},
        KindCase{"text list", R"("a")", "invalid type: string \"a\", expected a sequence", false},
        KindCase{"text list", R"(["a",2])", "invalid type: integer `2`, expected a string", false},
        KindCase{"text list", "null", "invalid type: null, expected a sequence", false},
        KindCase{"record", R"({"name":"a","active":true,"count":1})", R"({"name":"a","active":true,"count":1})", true},
        KindCase{"record", "null", "invalid type: null, expected struct Profile", false},
        KindCase{"record", "{}", "missing field `name`", false}));

TEST(ArgumentLookup, MissingKeysBytesPayloadsAndNonObjects) {
    const std::vector<std::string> required = {"text", "integer", "size", "flag", "any", "text list", "record"};
    const std::vector<std::string> optional = {"optional text", "optional count"};
    const std::string missing = "invalid args `k` for command `cmd`: command cmd missing required key k";
    const std::string bytes =
        "invalid args `k` for command `cmd`: command cmd expected a value for key k but the IPC call used a bytes payload";
    // Keys must match exactly, so "K" and "k " do not count. A payload that is an array, null or a
    // string has no keys at all. Required kinds report the missing key, and optional kinds read
    // null.
    for (const char* payload_text : {R"({"K":1,"k ":2})", "[1,2]", "null", R"("k")"}) {
        const auto payload = Payload::json(Value::parse(payload_text));
        for (const auto& kind : required) {
            EXPECT_EQ(error_of(reader_named(kind)(payload)), missing) << kind << " in " << payload_text;
        }
        for (const auto& kind : optional) {
            EXPECT_EQ(reader_named(kind)(payload).value_or("?"), "null") << kind << " in " << payload_text;
        }
    }
    // A bytes payload is refused for every kind, optional ones included, even when its text looks
    // like a JSON object.
    const auto raw = Payload::bytes("{\"k\":\"v\"}");
    for (const auto& kind : required) {
        EXPECT_EQ(error_of(reader_named(kind)(raw)), bytes) << kind;
    }
    for (const auto& kind : optional) {
        EXPECT_EQ(error_of(reader_named(kind)(raw)), bytes) << kind;
    }
}

TEST(LongArguments, AbsentReadsAsNullAndFailuresNameTheKey) {
    // long_arg prefixes each failure with "Paramètre <key> invalide : ". An absent key reads as
    // null, so it fails with a type error for a string, a bool or a Profile.
    const Value args = Value::parse(R"({"folder":"/p","vertical":"true","profile":[50,40,60],"files":"a.jpg"})");
    EXPECT_EQ(long_arg<std::string>(args, "folder").value_or(""), "/p");
    EXPECT_EQ(error_of(long_arg<std::string>(args, "dest")),
              "Paramètre dest invalide : invalid type: null, expected a string");
    EXPECT_EQ(error_of(long_arg<bool>(args, "vertical")),
              "Paramètre vertical invalide : invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(error_of(long_arg<std::vector<std::string>>(args, "files")),
              "Paramètre files invalide : invalid type: string \"a.jpg\", expected a sequence");
    // A Profile is read from an array by position. The first element, 50, is checked against the
    // string field first.
    EXPECT_EQ(error_of(long_arg<Profile>(args, "profile")),
              "Paramètre profile invalide : invalid type: integer `50`, expected a string");
    EXPECT_EQ(error_of(long_arg<Profile>(args, "absent")),
              "Paramètre absent invalide : invalid type: null, expected struct Profile");

    // For std::optional, an absent key gives an empty optional rather than an error. A present but
    // incomplete object still fails.
    const auto none = long_arg<std::optional<Profile>>(args, "photoRequirements");
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(error_of(long_arg<std::optional<Profile>>(Value::parse(R"({"p":{}})"), "p")),
              "Paramètre p invalide : missing field `name`");
    // Each Chapter is read from a two-element array. The 3 in the second chapter's list fails
    // because a string is expected there.
    EXPECT_EQ(error_of(long_arg<std::vector<Chapter>>(Value::parse(R"({"c":[["a",[]],["b",[3]]]})"), "c")),
              "Paramètre c invalide : invalid type: integer `3`, expected a string");
}

}  // namespace
}  // namespace zv::json::test
