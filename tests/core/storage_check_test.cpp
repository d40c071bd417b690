/*
 * Tests the destination storage pre-check: the reserve added to the bytes to copy, the order in
 * which rules block or warn, the JSON record, how several destinations are compared by disk
 * number, and reading a volume through a replaceable facts source. known_volume builds the facts
 * most cases need. The French messages are compared byte for byte, so any wording change in the
 * checked code must be copied here. The last test installs a fixed stub source, so its result does
 * not depend on the machine's real volumes.
 */
#include "core/storage_check.hpp"

#include "json/record.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace zv::core {
namespace {

using platform::VolumeFacts;

constexpr std::uint64_t kGiB = 1ULL << 30;
constexpr std::string_view kReadyMessage =
    "Espace disponible contrôlé ; numéros de disques Windows observés, indépendance physique non prouvée";
constexpr std::string_view kSharedSupport =
    "Ces destinations partagent au moins un même support Windows ; deux dossiers ne constituent pas deux "
    "supports indépendants";
constexpr std::string_view kDistinctSupports =
    "Numéros de disques distincts ou inconnus ; indépendance physique non prouvée (stockage virtuel ou réseau "
    "possible)";

// Facts of a readable volume: NTFS on disk 1 unless told otherwise, with an empty fourth field,
// which the cases below show ending up in the message as volume warnings.
VolumeFacts known_volume(std::uint64_t free_bytes, std::string file_system = "NTFS",
                         std::vector<std::uint32_t> disks = {1}) {
    return VolumeFacts{free_bytes, std::move(file_system), std::move(disks), {}};
}

// Reserve is 64 MiB (67'108'864 bytes) plus 1 % rounded up, and nothing at all for zero bytes. 1
// gives 67'108'864 + 1 + 1; 101 gives 67'108'864 + 101 + 2, because 1.01 rounds up to 2;
// 1'000'000'000 gives 67'108'864 + 1'000'000'000 + 10'000'000.
TEST(BytesNeededWithReserve, AddsSixtyFourMebibytesAndOnePercentRoundedUp) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0}, {1, 67'108'866}, {100, 67'108'965}, {101, 67'108'967}, {1'000'000'000, 1'077'108'864},
    };
    for (const auto& [bytes, needed] : cases) {
        EXPECT_EQ(bytes_needed_with_reserve(bytes), needed) << bytes;
    }
    // A sum past the 64-bit range yields no value instead of wrapping around.
    EXPECT_EQ(bytes_needed_with_reserve(UINT64_MAX - 1000), std::nullopt);
}

// Free space is checked before the file system, and a block hides any volume warning. Unknown free
// space blocks only when there is something to copy. The FAT32 match ignores case, and its limit
// starts at exactly 4 GiB.
TEST(CheckDestinationStorage, BlocksByTheFirstRuleThatApplies) {
    struct Case {
        std::string_view name;
        VolumeFacts facts;
        std::uint64_t bytes;
        std::uint64_t largest;
        std::string_view status;
        std::string_view message;
    };
    // 1 % of 1000 is 10, so the total is 67'109'874, the figure in the "one byte short" message.
    const std::uint64_t needed_for_1000 = 1000 + 10 + kStorageReserveBytes;
    const Case cases[] = {
        {"free space exactly enough", known_volume(needed_for_1000), 1000, 1000, "ready", kReadyMessage},
        {"one byte short", known_volume(needed_for_1000 - 1), 1000, 1000, "blocked",
         "Espace insuffisant : 67109874 octets requis, réserve de 64 Mio + 1 % incluse"},
        {"overflowing sum", known_volume(UINT64_MAX), UINT64_MAX - 5, 1, "blocked",
         "Volume à copier trop important pour calculer une réserve fiable"},
        {"largest just below 4 GiB on FAT32", known_volume(100 * kGiB, "FAT32"), 4 * kGiB - 1, 4 * kGiB - 1, "ready",
         kReadyMessage},
        {"4 GiB on fat32", known_volume(100 * kGiB, "fat32"), 4 * kGiB, 4 * kGiB, "blocked",
         "FAT32 ne prend pas en charge un fichier de 4 Gio ou plus"},
        {"4 GiB on exFAT", known_volume(100 * kGiB, "exFAT"), 4 * kGiB, 4 * kGiB, "ready", kReadyMessage},
        {"5 GiB on an unknown file system", VolumeFacts{100 * kGiB, std::nullopt, {1}, {}}, 5 * kGiB, 5 * kGiB,
         "blocked", "Système de fichiers inconnu : limite de taille des gros fichiers non qualifiée"},
        {"unknown free space", VolumeFacts{std::nullopt, "NTFS", {1}, {}}, 1, 1, "blocked",
         "Espace disponible non mesurable : nouvelles copies refusées sur cette destination"},
        {"unknown free space, nothing to copy", VolumeFacts{std::nullopt, "NTFS", {1}, {}}, 0, 0, "ready",
         kReadyMessage},
        {"unknown disks", known_volume(100 * kGiB, "NTFS", {}), 1, 1, "warning",
         "Espace disponible contrôlé ; support Windows non identifiable et indépendance physique non prouvée"},
        {"volume warnings kept", VolumeFacts{100 * kGiB, "NTFS", {}, {"Volume A", "Volume B"}}, 1, 1, "warning",
         "Volume A ; Volume B"},
        {"volume warnings dropped when blocked", VolumeFacts{0, "NTFS", {}, {"Volume A"}}, 1, 1, "blocked",
         "Espace insuffisant : 67108866 octets requis, réserve de 64 Mio + 1 % incluse"},
    };
    for (const auto& c : cases) {
        const StorageCheck check = check_destination_storage("/media/sauvegarde", c.facts, c.bytes, c.largest);
        EXPECT_EQ(check.status, c.status) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
        // The path is echoed unchanged whatever the status.
        EXPECT_EQ(check.path, "/media/sauvegarde");
    }
}

// Even with zero bytes to copy, requiredBytes stays 0 because no reserve is added. A blocked check
// made without facts writes null free space and file system and an empty disk list, with the keys
// in the same order.
TEST(CheckDestinationStorage, WritesItsJsonFormWithEveryKeyInOrder) {
    const StorageCheck check = check_destination_storage("/media/b", known_volume(kGiB, "exFAT", {3, 7}), 0, 0);
    EXPECT_EQ(json::write_record(check),
              "{\"path\":\"/media/b\",\"freeBytes\":1073741824,\"requiredBytes\":0,\"fileSystem\":\"exFAT\","
              "\"diskNumbers\":[3,7],\"status\":\"ready\",\"message\":\"" +
                  std::string(kReadyMessage) + "\"}");
    EXPECT_EQ(json::write_record(blocked_storage_check("/media/c", "Stockage indisponible : absent")),
              "{\"path\":\"/media/c\",\"freeBytes\":null,\"requiredBytes\":0,\"fileSystem\":null,"
              "\"diskNumbers\":[],\"status\":\"blocked\",\"message\":\"Stockage indisponible : absent\"}");
}

// Destinations are compared by disk numbers only. Sharing disk 2 turns both ready checks into
// warnings, with the shared-support sentence added after " ; ". Distinct or unknown disks add the
// other sentence. A blocked check keeps its status but still gets the sentence, and a lone
// destination is left as it was.
TEST(MarkSharedDestinations, NeverCallsTwoFoldersIndependentSupports) {
    std::vector<StorageCheck> same_disk = {
        check_destination_storage("/a", known_volume(kGiB, "NTFS", {1, 2}), 1, 1),
        check_destination_storage("/b", known_volume(kGiB, "NTFS", {2}), 1, 1),
    };
    mark_shared_destinations(same_disk);
    for (const auto& check : same_disk) {
        EXPECT_EQ(check.status, "warning");
        EXPECT_EQ(check.message, std::string(kReadyMessage) + " ; " + std::string(kSharedSupport));
    }

    std::vector<StorageCheck> other_disks = {
        blocked_storage_check("/a", "Précontrôle impossible : x"),
        check_destination_storage("/b", known_volume(kGiB, "NTFS", {2}), 1, 1),
    };
    mark_shared_destinations(other_disks);
    EXPECT_EQ(other_disks[0].status, "blocked");
    EXPECT_EQ(other_disks[0].message, "Précontrôle impossible : x ; " + std::string(kDistinctSupports));
    EXPECT_EQ(other_disks[1].status, "warning");

    std::vector<StorageCheck> alone = {check_destination_storage("/a", known_volume(kGiB), 1, 1)};
    mark_shared_destinations(alone);
    EXPECT_EQ(alone[0].status, "ready");
}

// Stub that ignores the handle and path and always reports 5 GiB free on FAT32, disk 8.
class FixedVolume final : public platform::VolumeFactsSource {
public:
    platform::IoResult<VolumeFacts> read(const platform::Handle&, const std::filesystem::path&) const override {
        return known_volume(5 * kGiB, "FAT32", {8});
    }
};

TEST(ReadDestinationVolume, ReadsAnExistingFolderAndRefusesAMissingOne) {
    const test::TempDir dir;
    const platform::ScopedVolumeFactsSource fixed(std::make_shared<FixedVolume>());
    const auto facts = read_destination_volume(dir.path());
    ASSERT_TRUE(facts.has_value()) << facts.error();
    EXPECT_EQ(facts->file_system, "FAT32");
    // A missing folder is refused, and reading it must not create it.
    EXPECT_FALSE(read_destination_volume(dir / "absent").has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
}  // namespace zv::core
