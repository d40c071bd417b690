#pragma once

// Minisign signatures (Ed25519, the message itself or its BLAKE2b-512 digest signed), with the
// public key and the signature each given as the base64 text of its whole minisign file, as update
// manifests carry them.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zv::update {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The base64 text of a public-key file: an "untrusted comment:" line, then the base64 of "Ed", the
// key id and the key.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file);

// Verifies `message` against the base64 text of a signature file (an untrusted comment, the
// signature line, "trusted comment: ..." and the global signature over the signature and that
// comment). Gives the trusted comment.
std::expected<std::string, std::string> verify_minisign(std::string_view message, std::string_view base64_signature,
                                                        const MinisignPublicKey& key);

// The value of "name:value" in a trusted comment whose fields are separated by tabs or spaces.
std::string trusted_comment_field(std::string_view comment, std::string_view name);

// The bytes of standard base64 text (padding required), or nothing when it is not such text.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace zv::update
