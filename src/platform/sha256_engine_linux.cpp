/*
 * Implements Sha256Engine with OpenSSL's EVP digest interface. Each engine owns one EVP_MD_CTX,
 * which the constructor initialises with a SHA-256 algorithm fetched once per process. update
 * feeds bytes and finish writes the 32-byte digest. A context that cannot be allocated throws
 * std::bad_alloc, and any other library failure prints a French message and aborts.
 */
#if defined(__linux__)

#include "platform/sha256_engine.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace zv::platform {

namespace {

[[noreturn]] void crypto_library_broken() {
    std::fputs("SHA-256 indisponible dans la bibliothèque cryptographique\n", stderr);
    std::abort();
}

// Fetched once: an implicit fetch on every initialisation would cost a provider lookup per file.
const EVP_MD* sha256_algorithm() {
    // The static initialisation runs once even across threads, and the fetched algorithm is kept
    // for the life of the process. A failed fetch leaves the pointer null, so every call aborts.
    static EVP_MD* const kAlgorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (kAlgorithm == nullptr) {
        crypto_library_broken();
    }
    return kAlgorithm;
}

}  // namespace

// Keeps the OpenSSL types out of the header; Free releases the context together with the engine's
// state.
struct Sha256Engine::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> handle;
};

Sha256Engine::Sha256Engine() : state_(std::make_unique<State>()) {
    state_->handle.reset(EVP_MD_CTX_new());
    if (!state_->handle) {
        throw std::bad_alloc();
    }
    // This runs only after the context exists, so a failure here means the library itself is
    // broken, not that memory is short.
    if (EVP_DigestInit_ex2(state_->handle.get(), sha256_algorithm(), nullptr) != 1) {
        crypto_library_broken();
    }
}

Sha256Engine::~Sha256Engine() = default;
Sha256Engine::Sha256Engine(Sha256Engine&&) noexcept = default;
Sha256Engine& Sha256Engine::operator=(Sha256Engine&&) noexcept = default;

void Sha256Engine::update(std::span<const std::byte> bytes) {
    // An empty span has nothing to hash and makes no library call.
    if (bytes.empty()) {
        return;
    }
    if (EVP_DigestUpdate(state_->handle.get(), bytes.data(), bytes.size()) != 1) {
        crypto_library_broken();
    }
}

std::array<std::uint8_t, 32> Sha256Engine::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    // A digest whose length is not 32 bytes is treated as a library failure, like a failed call.
    if (EVP_DigestFinal_ex(state_->handle.get(), digest.data(), &length) != 1 || length != digest.size()) {
        crypto_library_broken();
    }
    return digest;
}

}  // namespace zv::platform

#endif
