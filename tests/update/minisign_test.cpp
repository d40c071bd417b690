/*
 * Checks minisign verification against keys and signatures made on the spot by SigningKey. Each
 * key and signature is passed as the base64 text of a whole minisign file. The helpers split a
 * good signature file into lines, change one line or the decoded bytes of its signature, and write
 * it back, so each case breaks one part only. verify_minisign gives the trusted comment on
 * success, and on failure a message naming the fault it found. The key parser, the trusted-comment
 * field lookup and the strict base64 decoder are checked on their own.
 */
#include "update/minisign.hpp"

#include "update/signing_key.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zv::update {
namespace {

using zv::test::SigningKey;
using zv::test::to_base64;

constexpr std::string_view kPackage = "#!/bin/sh\necho paquet\n";
constexpr std::string_view kComment = "timestamp:1764577800\tfile:zorvell-0.3.0.run\tversion:0.3.0";

// The lines of a signature file, to alter one of them and write the file back.
std::vector<std::string> signature_lines(const std::string& base64_file) {
    std::vector<std::string> lines;
    std::string text = decode_base64(base64_file).value();
    // Splits on LF only, so a CR stays at the end of its line. Text after the last LF is dropped,
    // which is nothing for files that SigningKey writes, since they end in a line end.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
        lines.push_back(text.substr(0, end));
        text.erase(0, end + 1);
    }
    return lines;
}

std::string signature_file(const std::vector<std::string>& lines, std::string_view line_end = "\n") {
    std::string text;
    // Every line, the last one included, gets the line end, as SigningKey writes its files.
    for (const std::string& line : lines) text += line + std::string(line_end);
    return to_base64(text);
}

// The signature line rewritten with its decoded bytes changed.
std::string with_signature_bytes(const std::string& line, const std::function<void(std::string&)>& change) {
    // Reading the value of a failed decode throws, which ends the test with an error rather than a
    // failed check.
    std::string bytes = decode_base64(line).value();
    change(bytes);
    return to_base64(bytes);
}

class MinisignTest : public ::testing::Test {
protected:
    // The key is parsed again on each call from the signer's public-key setting.
    MinisignPublicKey key() const { return parse_minisign_public_key(signer_.public_key_setting()).value(); }

    SigningKey signer_{"K1234567"};
};

TEST_F(MinisignTest, SignaturesOfTheMessageOrOfItsDigestGiveTheTrustedComment) {
    // The signature over the BLAKE2b-512 digest and the one over the message itself must both
    // yield the same comment.
    for (const auto covers : {SigningKey::Covers::digest, SigningKey::Covers::whole_message}) {
        const std::string signature = signer_.sign(kPackage, std::string(kComment), covers);
        auto comment = verify_minisign(kPackage, signature, key());
        ASSERT_TRUE(comment) << comment.error();
        EXPECT_EQ(*comment, kComment);
        // Files written on Windows end their lines with CR LF.
        comment = verify_minisign(kPackage, signature_file(signature_lines(signature), "\r\n"), key());
        ASSERT_TRUE(comment) << comment.error();
        EXPECT_EQ(*comment, kComment);
    }
}

TEST_F(MinisignTest, AlteredPackagesAndSignaturesAreRefusedWithTheirReason) {
    // One valid signature, which each altered case changes in a single place.
    const std::string good = signer_.sign(kPackage, std::string(kComment));
    const auto altered = [&](const std::function<void(std::vector<std::string>&)>& change) {
        std::vector<std::string> lines = signature_lines(good);
        change(lines);
        return signature_file(lines);
    };
    struct Case {
        const char* fault;
        std::string package;
        std::string signature;
        std::string message;
    };
    // Index 0 holds the untrusted comment, 1 the base64 signature led by its algorithm and key id,
    // 2 the trusted comment, and 3 the global signature over the signature and the comment. A
    // fresh key with the same id passes the id check and fails on the signature itself, while
    // another id is refused by its id alone. Changing decoded byte 1 turns "ED" into an algorithm
    // with no meaning. The 63 bytes fall one short of an Ed25519 signature's 64.
    const std::vector<Case> cases = {
        {"package altered", std::string(kPackage) + " ", good, "signature du paquet invalide"},
        {"signed with another key of the same id", std::string(kPackage),
         SigningKey("K1234567").sign(kPackage, std::string(kComment)), "signature du paquet invalide"},
        {"signed with another key", std::string(kPackage), SigningKey("OTHERKEY").sign(kPackage, "version:0.3.0"),
         "signature faite avec une autre clé"},
        {"trusted comment altered", std::string(kPackage),
         altered([](auto& lines) { lines[2] = "trusted comment: version:9.9.9"; }), "commentaire signé falsifié"},
        {"trusted comment missing", std::string(kPackage), altered([](auto& lines) { lines.resize(2); }),
         "commentaire signé absent"},
        {"global signature missing", std::string(kPackage), altered([](auto& lines) { lines.resize(3); }),
         "signature globale absente"},
        {"global signature cut short", std::string(kPackage),
         altered([](auto& lines) { lines[3] = to_base64(std::string(63, 'x')); }), "signature globale illisible"},
        {"unknown algorithm", std::string(kPackage),
         altered([](auto& lines) { lines[1] = with_signature_bytes(lines[1], [](auto& b) { b[1] = 'X'; }); }),
         "algorithme de signature inconnu"},
        {"signature line cut short", std::string(kPackage),
         altered([](auto& lines) { lines[1] = with_signature_bytes(lines[1], [](auto& b) { b.pop_back(); }); }),
         "signature illisible"},
        {"signature line missing", std::string(kPackage), altered([](auto& lines) { lines.resize(1); }),
         "signature absente"},
        {"file that is no base64", std::string(kPackage), "%%%", "signature : base64 invalide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case is run against the key of the good signer, so only the altered part can be at
        // fault.
        const auto comment = verify_minisign(c.package, c.signature, key());
        ASSERT_FALSE(comment);
        EXPECT_EQ(comment.error(), c.message);
    }
}

TEST(MinisignPublicKeyTest, KeysThatAreNotEd25519MinisignKeysAreRefused) {
    // A key line is the algorithm "Ed", the eight-byte key id and 32 key bytes, 42 bytes in all.
    // The refused cases cut it to 41 or swap in an unknown algorithm.
    const std::string key_line = to_base64("Ed" + std::string("K1234567") + std::string(32, 'k'));
    const auto file = [](const std::string& line) { return to_base64("untrusted comment: clé\n" + line + "\n"); };
    const auto key = parse_minisign_public_key(file(key_line));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(std::string(key->key_id.begin(), key->key_id.end()), "K1234567");
    EXPECT_EQ(std::string(key->key.begin(), key->key.end()), std::string(32, 'k'));

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"abc", "clé publique : base64 invalide"},
        {to_base64("untrusted comment: clé\n"), "clé publique absente"},
        {file(to_base64("Ed" + std::string(39, 'k'))), "clé publique illisible"},
        {file(to_base64("Xy" + std::string(40, 'k'))), "clé publique d’un autre algorithme"},
    };
    for (const auto& [setting, message] : refused) {
        SCOPED_TRACE(message);
        const auto parsed = parse_minisign_public_key(setting);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), message);
    }
}

TEST(TrustedCommentFieldTest, FieldIsFoundByItsWholeName) {
    // A name must match whole, so "preversion:" is not taken for version, while the field after
    // the space is. A missing field, or a name without its colon, gives an empty string, the same
    // as an empty value.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"timestamp:1\tfile:a.run\tversion:0.3.0", "version", "0.3.0"},
        {"preversion:1 version:2", "version", "2"},
        {"version:", "version", ""},
        {"version 0.3.0", "version", ""},
        {"", "version", ""},
    };
    for (const auto& [comment, name, value] : cases) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(trusted_comment_field(comment, name), value);
    }
}

TEST(DecodeBase64Test, OnlyPaddedStandardBase64IsRead) {
    EXPECT_EQ(decode_base64("YWJj").value(), "abc");
    EXPECT_EQ(decode_base64("YQ==").value(), "a");
    EXPECT_EQ(decode_base64("").value(), "");
    // Only the standard alphabet with its padding is read. A missing pad, trailing text, the
    // URL-safe characters and an inner space are each refused.
    for (const std::string text : {"YQ", "YQ==!", "Y-_=", "YW Jj"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decode_base64(text));
    }
}

}  // namespace
}  // namespace zv::update
