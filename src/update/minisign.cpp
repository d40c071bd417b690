/*
 * Checks minisign keys and signatures with libsodium. The key and the signature each arrive as a
 * base64 text of the whole file. That text is decoded and split into lines, and one line is
 * decoded again into fixed-size binary. Verification checks the algorithm tag and key id, then the
 * Ed25519 signature over the message or its digest. It then checks the global signature that binds
 * the trusted comment, and returns that comment.
 */
#include "update/minisign.hpp"

#include "text/failure.hpp"

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zv::update {
namespace {

constexpr std::size_t kSignatureBytes = 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void initialise_sodium_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // If sodium_init fails, the exception leaves the flag unset, so the next call tries again.
        if (sodium_init() < 0) throw std::runtime_error("libsodium unusable");
    });
}

std::string trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    return std::string(line);
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(trimmed(text.substr(0, end)));
        // A last line without a newline is still taken; a final newline adds no empty line.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::expected<std::string, std::string> decode_line(const std::vector<std::string>& lines, std::size_t index,
                                                    std::size_t size, std::string_view what) {
    if (lines.size() <= index) return std::unexpected(std::string(what) + " absente");
    auto bytes = decode_base64(lines[index]);
    // The decoded size must match exactly, so a longer or shorter line is refused.
    if (!bytes || bytes->size() != size) return std::unexpected(std::string(what) + " illisible");
    return bytes;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    initialise_sodium_once();
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, so spaces or newlines inside the text fail; the end check refuses
    // anything left after the last decoded character.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::unexpected(std::string("base64 invalide"));
    }
    bytes.resize(length);
    return bytes;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file) {
    auto file = decode_base64(base64_file);
    if (!file) return std::unexpected("clé publique : " + file.error());
    const auto lines = lines_of(*file);
    // The 42 bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte key, copied out
    // below from offsets 2 and 10.
    auto key_bytes = ZV_TRY(decode_line(lines, 1, 42, "clé publique"));
    if (!key_bytes.starts_with("Ed")) return std::unexpected(std::string("clé publique d’un autre algorithme"));
    MinisignPublicKey key;
    std::copy_n(key_bytes.begin() + 2, 8, key.key_id.begin());
    std::copy_n(key_bytes.begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<std::string, std::string> verify_minisign(std::string_view message, std::string_view base64_signature,
                                                        const MinisignPublicKey& key) {
    initialise_sodium_once();
    auto file = decode_base64(base64_signature);
    if (!file) return std::unexpected("signature : " + file.error());
    const auto lines = lines_of(*file);
    auto signature = ZV_TRY(decode_line(lines, 1, 2 + 8 + kSignatureBytes, "signature"));
    const std::string_view algorithm = std::string_view(signature).substr(0, 2);
    // "Ed" signs the message itself and "ED" signs a digest of it.
    if (algorithm != "Ed" && algorithm != "ED") return std::unexpected(std::string("algorithme de signature inconnu"));
    // Bytes 2..9 of the signature are its key id; a mismatch names the wrong key before any
    // cryptographic check.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes_of(signature) + 2)) {
        return std::unexpected(std::string("signature faite avec une autre clé"));
    }
    const unsigned char* raw = bytes_of(signature) + 10;
    std::string signed_message(message);
    if (algorithm == "ED") {
        // The digest is the keyless generic hash at its largest output size, 64 bytes.
        std::string digest(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(), bytes_of(message),
                           message.size(), nullptr, 0);
        signed_message = std::move(digest);
    }
    if (crypto_sign_verify_detached(raw, bytes_of(signed_message), signed_message.size(), key.key.data()) != 0) {
        return std::unexpected(std::string("signature du paquet invalide"));
    }
    // The third line must carry the trusted comment, which is trusted only once the global
    // signature below holds.
    if (lines.size() < 3 || !lines[2].starts_with(kTrustedPrefix)) {
        return std::unexpected(std::string("commentaire signé absent"));
    }
    const std::string comment = lines[2].substr(kTrustedPrefix.size());
    auto global = ZV_TRY(decode_line(lines, 3, kSignatureBytes, "signature globale"));
    // The global signature covers the 64 signature bytes followed by the comment, so the comment
    // can be neither altered nor moved to another signature.
    const std::string covered = std::string(reinterpret_cast<const char*>(raw), kSignatureBytes) + comment;
    if (crypto_sign_verify_detached(bytes_of(global), bytes_of(covered), covered.size(), key.key.data()) != 0) {
        return std::unexpected(std::string("commentaire signé falsifié"));
    }
    return comment;
}

std::string trusted_comment_field(std::string_view comment, std::string_view name) {
    std::size_t start = 0;
    while (start < comment.size()) {
        const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
        const std::string_view field = comment.substr(start, end - start);
        // A field counts only as "name:value" with the exact name: for name "file", "file:a.zip"
        // gives "a.zip", while "filename:x" is skipped.
        if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
            return std::string(field.substr(name.size() + 1));
        }
        start = end + 1;
    }
    // An absent field and a present but empty "name:" both give an empty string.
    return {};
}

}  // namespace zv::update
