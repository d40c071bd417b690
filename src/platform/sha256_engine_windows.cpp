/*
 * Implements Sha256Engine with the Windows CNG (bcrypt) interface. One SHA-256 algorithm provider
 * is opened per process, and each engine creates its own hash object from it. update feeds the
 * data in chunks that fit a ULONG, and finish writes the 32-byte digest. A hash object that cannot
 * be created throws std::bad_alloc, while a provider that cannot open or fails a call prints a
 * French message and aborts.
 */
#if defined(_WIN32)

#include "platform/sha256_engine.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace zv::platform {

namespace {

[[noreturn]] void sha256_provider_broken() {
    std::fputs("SHA-256 indisponible dans le fournisseur cryptographique du système\n", stderr);
    std::abort();
}

// Opened once for the process: opening the provider costs far more than a hash of a small file.
BCRYPT_ALG_HANDLE sha256_provider() {
    // The lambda runs once even across threads, and the provider stays open until the process
    // ends.
    static const BCRYPT_ALG_HANDLE kProvider = [] {
        BCRYPT_ALG_HANDLE provider = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            sha256_provider_broken();
        }
        return provider;
    }();
    return kProvider;
}

}  // namespace

// The hash handle is held as a void pointer so that Destroy can call BCryptDestroyHash when the
// engine goes away.
struct Sha256Engine::State {
    struct Destroy {
        void operator()(void* hash) const { BCryptDestroyHash(hash); }
    };
    std::unique_ptr<void, Destroy> handle;
};

Sha256Engine::Sha256Engine() : state_(std::make_unique<State>()) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Passing no object buffer lets the system allocate the hash object's memory, so no size query
    // is needed.
    const NTSTATUS status = BCryptCreateHash(sha256_provider(), &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) {
        throw std::bad_alloc();
    }
    state_->handle.reset(hash);
}

Sha256Engine::~Sha256Engine() = default;
Sha256Engine::Sha256Engine(Sha256Engine&&) noexcept = default;
Sha256Engine& Sha256Engine::operator=(Sha256Engine&&) noexcept = default;

void Sha256Engine::update(std::span<const std::byte> bytes) {
    // The call takes at most 4 GiB at once.
    while (!bytes.empty()) {
        // A 5 GiB span is hashed as 4294967295 bytes and then the remaining 1073741825 bytes.
        const std::size_t part = std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
        // BCryptHashData takes a non-const pointer but only reads the input.
        auto* data = const_cast<PUCHAR>(reinterpret_cast<const UCHAR*>(bytes.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->handle.get(), data, static_cast<ULONG>(part), 0))) {
            sha256_provider_broken();
        }
        bytes = bytes.subspan(part);
    }
}

std::array<std::uint8_t, 32> Sha256Engine::finish() {
    std::array<std::uint8_t, 32> digest{};
    // BCryptFinishHash wants an output size equal to the hash length, which is 32 for SHA-256.
    if (!BCRYPT_SUCCESS(BCryptFinishHash(state_->handle.get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        sha256_provider_broken();
    }
    return digest;
}

}  // namespace zv::platform

#endif
