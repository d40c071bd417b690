/*
 * Checks read_manifest, which turns the text of a backup manifest into a Manifest with its
 * JournalCopy entries in order. written_manifest gives the layout the export writes. Its parameter
 * replaces the members of the second entry, so one entry can be broken while the lines and columns
 * of the rest stay fixed. The accepted cases cover the keyed and positional forms and skipped
 * extra keys. The refused cases pin the exact error text, including the line and column where
 * reading stopped.
 */
#include "records/backup_manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zv::records::JournalCopy;
using zv::records::Manifest;
using zv::records::read_manifest;

// Any 64-character text serves here: the tests only compare it back.
const std::string kDbHash(64, 'd');

// The manifest of a backup with two journals, laid out as the backup export writes it.
std::string written_manifest(const std::string& second_entry_members =
                                 "      \"original_path\": \"/q/b/journal.jsonl\",\n"
                                 "      \"file_name\": \"journal-1.jsonl\",\n"
                                 "      \"sha256\": \"bb\"\n") {
    // In the C++ text the first entry's path has four backslashes per separator, so the JSON holds
    // escaped backslashes. The reader must turn them into single ones, as the expected C:\q\a path
    // shows.
    return "{\n"
           "  \"format\": 1,\n"
           "  \"createdAt\": \"2025-06-21T10:00:00+02:00\",\n"
           "  \"schemaVersion\": 4,\n"
           "  \"sha256\": \"" +
           kDbHash +
           "\",\n"
           "  \"journals\": [\n"
           "    {\n"
           "      \"original_path\": \"C:\\\\q\\\\a\\\\journal.jsonl\",\n"
           "      \"file_name\": \"journal-0.jsonl\",\n"
           "      \"sha256\": \"aa\"\n"
           "    },\n"
           "    {\n" +
           second_entry_members +
           "    }\n"
           "  ]\n"
           "}";
}

TEST(BackupManifestTest, ReadsTheManifestAsWrittenWithItsJournalsInOrder) {
    const auto read = read_manifest(written_manifest());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (Manifest{1,
                               "2025-06-21T10:00:00+02:00",
                               4,
                               kDbHash,
                               {{"C:\\q\\a\\journal.jsonl", "journal-0.jsonl", "aa"},
                                {"/q/b/journal.jsonl", "journal-1.jsonl", "bb"}}}));
}

TEST(BackupManifestTest, AcceptsOtherArrangementsOfTheSameRecords) {
    struct Case {
        const char* name;
        std::string text;
        Manifest expected;
    };
    // Arrays are read by position in declared field order. schemaVersion takes -1 because it is a
    // signed 64-bit field, and format 2 is accepted as it stands. Unknown keys are skipped with
    // their whole nested value, in the manifest and in an entry alike.
    const std::vector<Case> cases = {
        {"keys reordered on one line",
         R"({"journals":[],"sha256":"h","schemaVersion":4,"createdAt":"t","format":1})",
         {1, "t", 4, "h", {}}},
        {"positional manifest and entry",
         R"([2,"t",-1,"h",[["p","journal-0.jsonl","s"]]])",
         {2, "t", -1, "h", {{"p", "journal-0.jsonl", "s"}}}},
        {"extra keys skipped",
         R"({"format":1,"note":{"a":[1,{"b":null}]},"createdAt":"t","schemaVersion":4,"sha256":"h",)"
         R"("journals":[{"original_path":"p","file_name":"f","sha256":"s","size":3}]})",
         {1, "t", 4, "h", {{"p", "f", "s"}}}},
    };
    for (const auto& c : cases) {
        const auto read = read_manifest(c.text);
        ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.name;
    }
}

TEST(BackupManifestTest, RefusesWithTheFaultAndItsPlace) {
    // head is 59 characters long and ends in a comma, so appended journals begin at column 60, and
    // the null after it ends at column 74. Entry keys are snake_case while manifest keys are
    // camelCase, so originalPath is not matched.
    const std::string head = R"({"format":1,"createdAt":"t","schemaVersion":4,"sha256":"h",)";
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "EOF while parsing a value at line 1 column 0"},
        {"not a record", "\n\"manifest\"",
         "invalid type: string \"manifest\", expected struct Manifest at line 2 column 10"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"no journals", R"({"format":1,"createdAt":"t","schemaVersion":4,"sha256":"h"})",
         "missing field `journals` at line 1 column 59"},
        {"null journals", head + R"("journals":null})", "invalid type: null, expected a sequence at line 1 column 74"},
        {"camelCase entry", head + R"("journals":[{"originalPath":"p","fileName":"f","sha256":"s"}]})",
         "missing field `original_path` at line 1 column 119"},
        {"short entry", head + R"("journals":[["p","f"]]})",
         "invalid length 2, expected struct JournalCopy with 3 elements at line 1 column 80"},
        {"long entry", head + R"("journals":[["p","f","s","x"]]})", "trailing characters at line 1 column 85"},
        {"entry not a record", head + R"("journals":[7]})",
         "invalid type: integer `7`, expected struct JournalCopy at line 1 column 72"},
        {"repeated key", R"({"format":1,"format":1})", "duplicate field `format` at line 1 column 20"},
        {"fractional format", R"({"format":1.0})",
         "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
        {"schema above i64", R"({"schemaVersion":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 36"},
        {"schema as text", R"({"schemaVersion":"4"})", "invalid type: string \"4\", expected i64 at line 1 column 20"},
        {"trailing comma in journals", head + R"("journals":[["p","f","s"],]})", "trailing comma at line 1 column 86"},
        {"short positional manifest", R"([1,"t",4,"h"])",
         "invalid length 4, expected struct Manifest with 5 elements at line 1 column 13"},
        {"something after the manifest", head + R"("journals":[]} {})", "trailing characters at line 1 column 75"},
        {"missing comma between entries",
         written_manifest().replace(written_manifest().find("    },\n    {"), 7, "    }\n"),
         "expected `,` or `]` at line 12 column 5"},
        {"missing sha256 of the second entry",
         written_manifest("      \"original_path\": \"p\",\n      \"file_name\": \"journal-1.jsonl\"\n"),
         "missing field `sha256` at line 15 column 5"},
    };
    // Each case must fail with exactly its expected text, so any change to the wording or to the
    // reported place fails here.
    for (const auto& c : cases) {
        const auto read = read_manifest(c.text);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

}  // namespace
