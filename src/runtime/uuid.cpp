/*
 * Draws 16 bytes from the operating system's generator (BCryptGenRandom on Windows, getrandom
 * elsewhere) and formats them as a version 4 UUID. Any failure to obtain bytes prints the error
 * and aborts the process instead of returning an identifier.
 */
#include "runtime/uuid.hpp"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zv::runtime {
namespace {

[[noreturn]] void fail_without_randomness(int error_number) {
    std::fprintf(stderr, "could not retrieve random bytes for uuid: %s (os error %d)\n", std::strerror(error_number),
                 error_number);
    std::abort();
}

#if defined(_WIN32)
// The system's preferred generator, the one the process generator of newer systems draws from.
UuidBytes random_bytes() {
    UuidBytes bytes{};
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Negative NTSTATUS values denote failure.
    if (status < 0) {
        fail_without_randomness(static_cast<int>(status));
    }
    return bytes;
}
#else
UuidBytes random_bytes() {
    UuidBytes bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill fewer bytes than asked, so the loop resumes at `filled` until all 16
        // bytes are set.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A call interrupted by a signal is simply retried.
            if (errno == EINTR) {
                continue;
            }
            fail_without_randomness(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}
#endif

}  // namespace

std::string uuid_v4_text(UuidBytes bytes) {
    // Replaces the high nibble with 4, the version: byte 0xA7 becomes 0x47.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Forces the top two bits to 10, so this byte's first hex digit is 8, 9, a or b: 0xFF becomes
    // 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups of hex digits.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        // High nibble first, so each byte is two digits in reading order.
        text += kHexDigits[bytes[index] >> 4];
        text += kHexDigits[bytes[index] & 0x0F];
    }
    return text;
}

std::string new_uuid() { return uuid_v4_text(random_bytes()); }

}  // namespace zv::runtime
