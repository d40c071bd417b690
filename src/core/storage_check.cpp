/*
 * Judges one backup destination before anything is copied to it. check_destination_storage adds
 * the reserve to the bytes to copy, applies the blocking rules in a fixed order, and otherwise
 * grades the destination ready or warning from the volume facts. read_destination_volume reads
 * those facts through a pinned directory chain, and blocked_storage_check gives a verdict that
 * carries only a path and a message. mark_shared_destinations then runs over all checks of one
 * backup and appends a sentence for each pair.
 */
#include "core/storage_check.hpp"

#include "core/path_guard.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace zv::core {

namespace {

// Compares ASCII letters without regard to case, and only the name's letters are raised, since the
// constant is already upper case; ranges::equal also requires equal length, so "Fat32" matches and
// "FAT32X" does not.
bool is_fat32(std::string_view name) {
    constexpr std::string_view fat32 = "FAT32";
    return std::ranges::equal(name, fat32, [](char a, char b) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        return upper(a) == b;
    });
}

// Separates parts with " ; "; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const auto& part : texts) {
        text += text.empty() ? part : " ; " + part;
    }
    return text;
}

void append_sentence(std::string& message, std::string_view sentence) {
    if (!message.empty()) {
        message += " ; ";
    }
    message += sentence;
}

// The first blocking rule that applies, in the order of importance.
std::optional<std::string> blocking_reason(const platform::VolumeFacts& facts, bool overflowed,
                                           std::uint64_t bytes_to_copy, std::uint64_t needed,
                                           std::uint64_t largest_file) {
    // Overflow is tested first because needed is then the 64-bit maximum and would give a
    // meaningless space figure. A missing free size blocks only when there is something to copy.
    // Example: 1000 bytes to copy gives needed 67109874, which is 1000 + 10 + 67108864.
    if (overflowed) {
        return "Volume à copier trop important pour calculer une réserve fiable";
    }
    if (largest_file >= kLargeFileBytes && !facts.file_system) {
        return "Système de fichiers inconnu : limite de taille des gros fichiers non qualifiée";
    }
    if (largest_file >= kLargeFileBytes && facts.file_system && is_fat32(*facts.file_system)) {
        return "FAT32 ne prend pas en charge un fichier de 4 Gio ou plus";
    }
    if (bytes_to_copy > 0 && !facts.free_bytes) {
        return "Espace disponible non mesurable : nouvelles copies refusées sur cette destination";
    }
    if (facts.free_bytes && *facts.free_bytes < needed) {
        return "Espace insuffisant : " + std::to_string(needed) + " octets requis, réserve de 64 Mio + 1 % incluse";
    }
    return std::nullopt;
}

bool share_a_disk(const StorageCheck& first, const StorageCheck& second) {
    return std::ranges::any_of(first.disk_numbers, [&](std::uint32_t disk) {
        return std::ranges::find(second.disk_numbers, disk) != second.disk_numbers.end();
    });
}

}  // namespace

std::expected<platform::VolumeFacts, std::string> read_destination_volume(const DirectoryChain& destination) {
    return ZV_TRY(platform::read_volume_facts(destination.folder(), destination.path()));
}

std::expected<platform::VolumeFacts, std::string> read_destination_volume(const std::filesystem::path& destination) {
    const auto pinned = ZV_TRY(open_directory_chain(destination));
    return read_destination_volume(pinned);
}

std::optional<std::uint64_t> bytes_needed_with_reserve(std::uint64_t bytes_to_copy) {
    if (bytes_to_copy == 0) {
        return 0;
    }
    // Rounds the one percent up: 1001 bytes gives 10 + 1 = 11, and 100 bytes gives exactly 1.
    const std::uint64_t one_percent = bytes_to_copy / 100 + (bytes_to_copy % 100 != 0 ? 1 : 0);
    const std::uint64_t reserve = one_percent + kStorageReserveBytes;
    // Tests before adding so the sum cannot wrap around.
    if (bytes_to_copy > std::numeric_limits<std::uint64_t>::max() - reserve) {
        return std::nullopt;
    }
    return bytes_to_copy + reserve;
}

StorageCheck check_destination_storage(const std::filesystem::path& destination, const platform::VolumeFacts& facts,
                                       std::uint64_t bytes_to_copy, std::uint64_t largest_file) {
    const auto with_reserve = bytes_needed_with_reserve(bytes_to_copy);
    // On overflow required_bytes becomes the maximum, and the overflow flag below blocks the
    // check.
    const std::uint64_t needed = with_reserve.value_or(std::numeric_limits<std::uint64_t>::max());
    // The check starts ready, and its message is the volume's warnings joined.
    StorageCheck check{
        platform::display_path(destination), facts.free_bytes,      needed, facts.file_system, facts.disk_numbers,
        std::string(kStorageReady),          joined(facts.warnings)};
    if (auto reason = blocking_reason(facts, !with_reserve, bytes_to_copy, needed, largest_file)) {
        check.status = kStorageBlocked;
        check.message = std::move(*reason);
        return check;
    }
    // Ready needs observed disk numbers, a named file system and no volume warning. Otherwise the
    // status is warning, and any warning text stays as the message.
    const bool proven = !check.disk_numbers.empty() && check.file_system && check.message.empty();
    if (!proven) {
        check.status = kStorageWarning;
    }
    // Only a check without volume warnings gets this sentence, including one still ready, so a
    // ready check still says that physical independence is unproven.
    if (check.message.empty()) {
        check.message = check.disk_numbers.empty()
                            ? "Espace disponible contrôlé ; support Windows non identifiable et indépendance "
                              "physique non prouvée"
                            : "Espace disponible contrôlé ; numéros de disques Windows observés, indépendance "
                              "physique non prouvée";
    }
    return check;
}

StorageCheck blocked_storage_check(const std::filesystem::path& destination, std::string message) {
    StorageCheck check;
    check.path = platform::display_path(destination);
    check.status = kStorageBlocked;
    check.message = std::move(message);
    return check;
}

// Each unordered pair is visited once, so with n checks each one gets n − 1 sentences; three
// destinations give each check two sentences. A blocked status is never lowered to warning.
void mark_shared_destinations(std::span<StorageCheck> checks) {
    for (std::size_t k = 0; k < checks.size(); ++k) {
        for (std::size_t j = k + 1; j < checks.size(); ++j) {
            const std::string_view sentence =
                share_a_disk(checks[k], checks[j])
                    ? "Ces destinations partagent au moins un même support Windows ; deux dossiers ne "
                      "constituent pas deux supports indépendants"
                    : "Numéros de disques distincts ou inconnus ; indépendance physique non prouvée "
                      "(stockage virtuel ou réseau possible)";
            for (StorageCheck* check : {&checks[k], &checks[j]}) {
                if (check->status != kStorageBlocked) {
                    check->status = kStorageWarning;
                }
                append_sentence(check->message, sentence);
            }
        }
    }
}

}  // namespace zv::core
