/*
 * Checks the round trip of one journal line. write_journal_event renders a JournalEvent as a
 * compact JSON object in declared field order, and read_journal_event reads it back, from that
 * form and from looser ones. kWrittenEvent and kWrittenLine are the pair every test starts from.
 * Refused lines are built by replacing one piece of kWrittenLine, and each must produce its exact
 * error text with line and column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/journal_event.hpp"

namespace zv::records {
namespace {

// The checksum is absent, so the written line carries "checksum":null.
const JournalEvent kWrittenEvent{1,
                                 "5f0c4a8e-2b1d-4c3a-9e7f-0a1b2c3d4e5f",
                                 3,
                                 "moved",
                                 "C:\\Photos\\IMG_0001.CR3",
                                 "C:\\Quarantaine\\IMG_0001.CR3",
                                 std::nullopt,
                                 "2024-06-15T14:03:07.250+00:00"};

// The line is 225 characters long, and the error columns below rely on that: a second copy
// appended to it starts at column 226.
const std::string kWrittenLine =
    R"({"version":1,"operationId":"5f0c4a8e-2b1d-4c3a-9e7f-0a1b2c3d4e5f","sequence":3,"state":"moved",)"
    R"("source":"C:\\Photos\\IMG_0001.CR3","target":"C:\\Quarantaine\\IMG_0001.CR3","checksum":null,)"
    R"("at":"2024-06-15T14:03:07.250+00:00"})";

// A success becomes an empty string, so a line that reads when it should not fails the comparison
// with its error text.
std::string error_of(const json::Result<JournalEvent>& read) { return read.has_value() ? std::string() : read.error(); }

TEST(JournalEvent, WritesOneCompactObjectInDeclaredOrder) {
    EXPECT_EQ(write_journal_event(kWrittenEvent), kWrittenLine);
    JournalEvent with_checksum = kWrittenEvent;
    // The quote inside the checksum must come out escaped, and the checksum must sit between
    // target and at.
    with_checksum.checksum = "ab\"cd";
    EXPECT_NE(write_journal_event(with_checksum).find(R"("checksum":"ab\"cd","at")"), std::string::npos);
}

TEST(JournalEvent, ReadsTheWrittenLineAndItsLooserForms) {
    // The accepted forms are: a trailing newline; a line with no checksum key, read as absent;
    // reordered keys with spaces and CRLF; the positional array; and an unknown key that holds 200
    // nested arrays and is skipped whole.
    const std::vector<std::string> lines = {
        kWrittenLine + "\n",
        kWrittenLine,
        // One line over two literals.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        R"({"version":1,"operationId":"5f0c4a8e-2b1d-4c3a-9e7f-0a1b2c3d4e5f","sequence":3,"state":"moved",)"
        R"("source":"C:\\Photos\\IMG_0001.CR3","target":"C:\\Quarantaine\\IMG_0001.CR3",)"
        R"("at":"2024-06-15T14:03:07.250+00:00"})",
        " { \"at\" : \"2024-06-15T14:03:07.250+00:00\" , \"checksum\" : null , "
        "\"target\" : \"C:\\\\Quarantaine\\\\IMG_0001.CR3\" , \"source\" : \"C:\\\\Photos\\\\IMG_0001.CR3\" , "
        "\"state\" : \"moved\" , \"sequence\" : 3 , \"operationId\" : \"5f0c4a8e-2b1d-4c3a-9e7f-0a1b2c3d4e5f\" , "
        "\"version\" : 1 } \r\n",
        R"([1,"5f0c4a8e-2b1d-4c3a-9e7f-0a1b2c3d4e5f",3,"moved","C:\\Photos\\IMG_0001.CR3",)"
        R"("C:\\Quarantaine\\IMG_0001.CR3",null,"2024-06-15T14:03:07.250+00:00"])",
        R"({"deep":)" + std::string(200, '[') + std::string(200, ']') + "," + kWrittenLine.substr(1),
    };
    for (const auto& line : lines) {
        const auto read = read_journal_event(line);
        ASSERT_TRUE(read.has_value()) << line << ": " << read.error();
        EXPECT_EQ(*read, kWrittenEvent) << line;
    }
}

TEST(JournalEvent, ExtremeCountsAreRead) {
    // The largest u32 and u64 values are accepted, and so are empty texts.
    const auto read = read_journal_event(
        R"({"version":4294967295,"operationId":"","sequence":18446744073709551615,"state":"","source":"","target":"","checksum":"x","at":""})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->version, 4294967295U);
    EXPECT_EQ(read->sequence, 18446744073709551615ULL);
    EXPECT_EQ(read->checksum, "x");
}

// A line with one entry replaced: each fault is named with its place in the line.
TEST(JournalEvent, RefusesEveryMalformedLine) {
    // Replaces the first occurrence only. Each text passed as from here occurs in kWrittenLine.
    const auto with = [](const std::string& from, const std::string& to) {
        std::string line = kWrittenLine;
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    // Numbers one past a field's range fail in different ways. 4294967296 is reported as an
    // integer outside u32. 18446744073709551616 fits no integer, so it is reported as the floating
    // point 18446744073709552000.0. Columns point at the last character read: "version":-1 ends at
    // column 13. A raw tab inside a string is refused. An unknown key's value must still be valid.
    // A seven-element array is short, while a ninth element is trailing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"{}", "missing field `version` at line 1 column 2"},
        {"7", "invalid type: integer `7`, expected struct JournalEvent at line 1 column 1"},
        {with("\"version\"", "\"Version\""), "missing field `version` at line 1 column 225"},
        {R"({"version":1,"at":"x"})", "missing field `operationId` at line 1 column 22"},
        {with("\"checksum\":null", "\"checksum\":null,\"checksum\":null"),
         "duplicate field `checksum` at line 1 column 198"},
        {with("\"version\":1", "\"version\":4294967296"),
         "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {with("\"version\":1", "\"version\":-1"), "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {with("\"version\":1", "\"version\":1.0"),
         "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
        {with("\"version\":1", "\"version\":\"1\""), "invalid type: string \"1\", expected u32 at line 1 column 14"},
        {with("\"sequence\":3", "\"sequence\":18446744073709551616"),
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 97"},
        {with("\"sequence\":3", "\"sequence\":-3"), "invalid value: integer `-3`, expected u64 at line 1 column 79"},
        {with(R"("source":"C:\\Photos\\IMG_0001.CR3")", R"("source":null)"),
         "invalid type: null, expected a string at line 1 column 108"},
        {with("\"checksum\":null", "\"checksum\":5"),
         "invalid type: integer `5`, expected a string at line 1 column 184"},
        {R"({"x":[}, "version":1})", "expected value at line 1 column 7"},
        {kWrittenLine + kWrittenLine, "trailing characters at line 1 column 226"},
        {kWrittenLine.substr(0, 40), "EOF while parsing a string at line 1 column 40"},
        {with("\"moved\"", "\"mo\tved\""),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 91"},
        {R"([1,"a",3,"s","src","dst",null])",
         "invalid length 7, expected struct JournalEvent with 8 elements at line 1 column 30"},
        {R"([1,"a",3,"s","src","dst",null,"at","extra"])", "trailing characters at line 1 column 36"},
    };
    for (const auto& [line, error] : cases) {
        EXPECT_EQ(error_of(read_journal_event(line)), error) << line;
    }
}

TEST(JournalEvent, EscapedTabIsAccepted) {
    std::string line = kWrittenLine;
    // The JSON escape backslash-t, unlike the raw tab refused above, is read and decoded into a
    // tab character.
    line.replace(line.find("moved"), 5, "mo\\tved");
    const auto read = read_journal_event(line);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->state, "mo\tved");
}

}  // namespace
}  // namespace zv::records
