#pragma once

// The system's SHA-256: OpenSSL's EVP interface on Linux (which uses the CPU's SHA extensions when
// present), the system's cryptography provider on Windows. A hash that silently lost bytes would
// make every verification meaningless, so a provider that fails on a started hash ends the process.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zv::platform {

class Sha256Engine {
public:
    Sha256Engine();  // throws std::bad_alloc when no hash can be had
    ~Sha256Engine();
    Sha256Engine(Sha256Engine&&) noexcept;
    Sha256Engine& operator=(Sha256Engine&&) noexcept;
    Sha256Engine(const Sha256Engine&) = delete;
    Sha256Engine& operator=(const Sha256Engine&) = delete;

    void update(std::span<const std::byte> bytes);
    // The digest of every byte fed so far; the engine must not be fed or finished again.
    std::array<std::uint8_t, 32> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zv::platform
