#pragma once

// A minisign key pair made for a test, writing keys and signatures as update manifests carry
// them: the base64 text of the whole minisign file.

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zv::test {

inline std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

class SigningKey {
public:
    // What the package signature covers: the BLAKE2b-512 digest of the message ("ED"), as releases
    // are signed, or the message itself ("Ed").
    enum class Covers { digest, whole_message };

    explicit SigningKey(std::string_view key_id) : key_id_(key_id) {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        crypto_sign_keypair(public_.data(), secret_.data());
    }

    std::string public_key_setting() const {
        const std::string line = to_base64("Ed" + key_id_ + text_of(public_.data(), public_.size()));
        return to_base64("untrusted comment: minisign public key\n" + line + "\n");
    }

    // The package's signature, and the trusted comment signed with the signature.
    std::string sign(std::string_view package, const std::string& trusted_comment,
                     Covers covers = Covers::digest) const {
        std::string algorithm = "Ed";
        std::string signed_message(package);
        if (covers == Covers::digest) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
            crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(package.data()),
                               package.size(), nullptr, 0);
            algorithm = "ED";
            signed_message = text_of(digest.data(), digest.size());
        }
        const std::string signature = detached(signed_message);
        const std::string global = detached(signature + trusted_comment);
        return to_base64("untrusted comment: signature\n" + to_base64(algorithm + key_id_ + signature) +
                         "\ntrusted comment: " + trusted_comment + "\n" + to_base64(global) + "\n");
    }

private:
    static std::string text_of(const unsigned char* bytes, std::size_t size) {
        return std::string(reinterpret_cast<const char*>(bytes), size);
    }

    std::string detached(std::string_view message) const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_.data());
        return text_of(signature.data(), signature.size());
    }

    std::string key_id_;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
};

}  // namespace zv::test
