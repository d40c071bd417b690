/*
 * Builds Windows directory and stream query answers byte by byte and checks how
 * read_directory_records, refuse_named_streams and the wide-text conversions read them. The
 * helpers append each record to a growing vector, so records lie in call order. Each `next` value
 * must be the byte distance to the following record, with 0 closing the list. Each test hands its
 * finished vector to one reader and checks either the parsed records or the exact IoError message.
 */
#include "platform/native_records.hpp"
#include "platform/wide_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The answers of the Windows directory and stream queries, read from prepared bytes: the rules
// about malformed answers hold on any system.
namespace zv::platform {
namespace {

// Writes `value` little-endian at `at`, lowest byte first, so 72 becomes 72, 0, 0, 0; the vector
// must already hold `at + 4` bytes, as operator[] never grows it.
void put32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    }
}

// One directory record: `next` 0 for the last; padded to `size` bytes.
void add_directory_record(std::vector<std::byte>& answer, std::u16string_view name, std::uint32_t attributes,
                          std::uint32_t next) {
    const std::size_t at = answer.size();
    // A last record is exactly header plus name, so "été.jpg" takes 64 + 14 = 78 bytes; any other
    // is padded to `next`, so "lien" needs 72 but gets 80, and `next` must cover the needed length
    // for the writes below.
    answer.resize(at + (next == 0 ? 64 + name.size() * 2 : next));
    put32(answer, at, next);
    put32(answer, at + 40, 7);  // end of file
    put32(answer, at + 56, attributes);
    // The name length is in bytes, two per UTF-16 unit.
    put32(answer, at + 60, static_cast<std::uint32_t>(name.size() * 2));
    for (std::size_t i = 0; i < name.size(); ++i) {
        answer[at + 64 + 2 * i] = static_cast<std::byte>(name[i] & 0xFF);
        answer[at + 65 + 2 * i] = static_cast<std::byte>(name[i] >> 8);
    }
}

void add_stream_record(std::vector<std::byte>& answer, std::u16string_view name, std::uint32_t next) {
    const std::size_t at = answer.size();
    // Stream records have a 24-byte header with the name length at 4, so "::$DATA" needs 24 + 14 =
    // 38 bytes and a `next` of 40 pads it by two.
    answer.resize(at + (next == 0 ? 24 + name.size() * 2 : next));
    put32(answer, at, next);
    put32(answer, at + 4, static_cast<std::uint32_t>(name.size() * 2));
    for (std::size_t i = 0; i < name.size(); ++i) {
        answer[at + 24 + 2 * i] = static_cast<std::byte>(name[i] & 0xFF);
        answer[at + 25 + 2 * i] = static_cast<std::byte>(name[i] >> 8);
    }
}

// An absent message compares as empty text, so a failing case still prints.
std::string message_text_of(const IoError& error) { return error.message().value_or(""); }

TEST(DirectoryRecordsTest, RecordsAreReadInOrderWithoutTheDotEntries) {
    std::vector<std::byte> answer;
    add_directory_record(answer, u".", kAttributeDirectory, 72);
    add_directory_record(answer, u"DCIM", kAttributeDirectory, 72);
    add_directory_record(answer, u"lien", kAttributeReparsePoint, 80);
    add_directory_record(answer, u"été.jpg", 0x20, 0);
    // The "." record is dropped, leaving three in answer order; the reparse-point record is kept.
    const auto records = read_directory_records(answer);
    ASSERT_TRUE(records.has_value()) << message_text_of(records.error());
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0].name, u"DCIM");
    EXPECT_EQ((*records)[1].attributes, kAttributeReparsePoint);
    EXPECT_EQ((*records)[2].name, u"été.jpg");
    EXPECT_EQ((*records)[2].size, 7u);
}

TEST(DirectoryRecordsTest, MalformedAnswersFailWhole) {
    std::vector<std::byte> good;
    add_directory_record(good, u"a.jpg", 0, 0);
    // Each variant corrupts one field of one valid 74-byte record, a 64-byte header plus "a.jpg".
    auto odd_offset = good;
    // An offset of 12 points inside the record's own header.
    put32(odd_offset, 0, 12);
    auto beyond = good;
    put32(beyond, 0, 4096);
    auto odd_name = good;
    // Three bytes cannot be whole UTF-16 units.
    put32(odd_name, 60, 3);
    auto empty_name = good;
    put32(empty_name, 60, 0);
    auto long_name = good;
    // 64 name bytes run past the 10 that follow the header.
    put32(long_name, 60, 64);
    // Forty bytes end before the 64-byte header does.
    std::vector<std::byte> short_record(good.begin(), good.begin() + 40);
    std::vector<std::byte> with_colon;
    add_directory_record(with_colon, u"a.jpg:flux", 0, 0);
    std::vector<std::byte> with_separator;
    add_directory_record(with_separator, u"..\\a", 0, 0);
    const struct {
        const char* label;
        std::vector<std::byte> answer;
        const char* message;
    } cases[] = {
        {"empty", {}, "Réponse d'inventaire Windows vide ou trop grande"},
        {"too big", std::vector<std::byte>(kNativeAnswerBytes + 1), "Réponse d'inventaire Windows vide ou trop grande"},
        {"short", short_record, "Entrée d'inventaire Windows tronquée"},
        {"odd offset", odd_offset, "Nom ou offset d'inventaire Windows invalide"},
        {"offset beyond", beyond, "Nom ou offset d'inventaire Windows invalide"},
        {"odd name", odd_name, "Nom ou offset d'inventaire Windows invalide"},
        {"empty name", empty_name, "Nom ou offset d'inventaire Windows invalide"},
        {"name beyond", long_name, "Nom ou offset d'inventaire Windows invalide"},
        {"colon", with_colon, "Nom d'inventaire Windows non relatif"},
        {"backslash", with_separator, "Nom d'inventaire Windows non relatif"},
    };
    for (const auto& c : cases) {
        const auto records = read_directory_records(c.answer);
        ASSERT_FALSE(records.has_value()) << c.label;
        EXPECT_EQ(records.error().kind(), IoErrorKind::invalid_data) << c.label;
        EXPECT_EQ(message_text_of(records.error()), c.message) << c.label;
    }
}

TEST(StreamRecordsTest, OnlyTheUnnamedDataStreamPasses) {
    std::vector<std::byte> plain;
    add_stream_record(plain, u"::$DATA", 0);
    EXPECT_TRUE(refuse_named_streams(plain).has_value());

    std::vector<std::byte> marked;
    // The second record starts at 40, the first one's padded length.
    add_stream_record(marked, u"::$DATA", 40);
    add_stream_record(marked, u":Zone.Identifier:$DATA", 0);
    const auto refused = refuse_named_streams(marked);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(message_text_of(refused.error()),
              "Flux alternatifs Windows : copie complète non prise en charge, original conservé");

    auto odd = plain;
    // A name length of 5 bytes is odd.
    put32(odd, 4, 5);
    EXPECT_EQ(message_text_of(refuse_named_streams(odd).error()), "Offset ou nom de flux Windows invalide");
    // Ten bytes cannot hold one 24-byte header.
    EXPECT_EQ(message_text_of(refuse_named_streams(std::vector<std::byte>(10)).error()),
              "Réponse de flux Windows invalide");
    auto truncated = plain;
    // The first record claims a successor at 40, but only 10 bytes follow it.
    put32(truncated, 0, 40);
    truncated.resize(40 + 10);
    EXPECT_EQ(message_text_of(refuse_named_streams(truncated).error()), "Entrée de flux Windows tronquée");
}

TEST(WideTextTest, NamesRoundTripEvenWithALoneSurrogate) {
    const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b'};
    // The name made from a lone surrogate maps back to the exact units, while utf16_of_utf8
    // refuses it and lossy_utf8_of_utf16 shows it as a replacement character.
    const std::string name = name_of_utf16(lone);
    EXPECT_EQ(utf16_of_name(name), lone);
    EXPECT_EQ(lossy_utf8_of_utf16(lone),
              "a\xEF\xBF\xBD"
              "b");
    // A four-byte UTF-8 sequence becomes one surrogate pair of two UTF-16 units.
    EXPECT_EQ(utf16_of_utf8("\xF0\x9F\x93\xB7"), std::u16string(u"\U0001F4F7"));
    EXPECT_FALSE(utf16_of_utf8(name).has_value()) << "a lone surrogate is not UTF-8";
    EXPECT_FALSE(utf16_of_name("\xC0\xAF").has_value());
}

}  // namespace
}  // namespace zv::platform
