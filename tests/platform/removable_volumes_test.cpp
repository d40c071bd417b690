/*
 * Builds a fake system in a temporary folder: per-disk files under sys/devices, device-number
 * links under sys/dev/block, label links and a mountinfo file, all handed to list_removable_drives
 * through RemovableDriveSources. FakeSystem's helpers only write files and links, so a test calls
 * them before writing the mount table and listing. The first test mixes disks that must be listed
 * with ones that must not, and checks the three listed drives in mount-table order with their
 * labels and sizes; the second gives sources that do not exist.
 */
#include "platform/removable_volumes.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

// A fake device tree, mount table and label folder in a temporary folder, laid out as the system
// lays them out.
class FakeSystem {
public:
    // A disk with its "removable" mark and the type of its device ("0" a disk, "5" an optical
    // drive, "SD" or "MMC" a card of the mmc bus).
    void add_disk(const std::string& name, const std::string& removable, const std::string& type) {
        // Both files end in a newline, as kernel attribute files do.
        dir_.write("sys/devices/bus/block/" + name + "/removable", removable + "\n");
        dir_.write("sys/devices/bus/block/" + name + "/device/type", type + "\n");
    }
    void add_partition(const std::string& disk, const std::string& name) {
        // A "partition" file inside the disk's folder marks a partition of that disk.
        dir_.write("sys/devices/bus/block/" + disk + "/" + name + "/partition", "1\n");
    }
    // Links "MAJ:MIN" to a device ("sdb/sdb1" or "sdc").
    void number(const std::string& device_number, const std::string& device) {
        fs::create_directories(dir_ / "sys/dev/block");
        // From sys/dev/block/MAJ:MIN, "../../devices" reaches sys/devices, so each number resolves
        // to its device's folder in the fake tree.
        fs::create_directory_symlink("../../devices/bus/block/" + device, dir_ / "sys/dev/block" / device_number);
    }
    void label(const std::string& escaped_name, const std::string& device) {
        fs::create_directories(dir_ / "by-label");
        // The target ends in the device name, in the shape of udev's by-label links; the label is
        // the link's own name, with a space written as \x20.
        fs::create_symlink("../../" + device, dir_ / "by-label" / escaped_name);
    }
    fs::path mount_point(const std::string& name) {
        fs::create_directories(dir_ / "media" / name);
        return dir_ / "media" / name;
    }
    void mount_table(const std::vector<std::string>& lines) {
        std::ofstream out(dir_ / "mountinfo");
        for (const auto& line : lines) {
            out << line << "\n";
        }
    }
    // In order: mount table, device-number folder, label folder.
    RemovableDriveSources sources() const { return {dir_ / "mountinfo", dir_ / "sys/dev/block", dir_ / "by-label"}; }
    const fs::path& root() const { return dir_.path(); }

private:
    test::TempDir dir_;
};

std::string mount_line(int id, const std::string& device, const std::string& root, const std::string& place,
                       const std::string& type) {
    // Follows the mountinfo field order: id, parent id, MAJ:MIN, root within the filesystem, mount
    // point, options, an optional "shared:" field, the "-" separator, filesystem type, source and
    // superblock options.
    return std::to_string(id) + " 1 " + device + " " + root + " " + place + " rw,nosuid shared:" + std::to_string(id) +
           " - " + type + " /dev/x rw";
}

TEST(RemovableDrives, ListsMountedRemovableDisksAndMemoryCardsOnce) {
    FakeSystem system;
    system.add_disk("sda", "0", "0");  // the system disk
    system.add_partition("sda", "sda2");
    system.add_disk("sdb", "1", "0");  // a USB card reader
    system.add_partition("sdb", "sdb1");
    system.add_disk("sdc", "1", "0");       // a USB key formatted without a partition table
    system.add_disk("mmcblk0", "0", "SD");  // a card in the laptop's own reader
    system.add_partition("mmcblk0", "mmcblk0p1");
    system.add_disk("mmcblk1", "0", "MMC");  // soldered storage
    system.add_partition("mmcblk1", "mmcblk1p1");
    system.add_disk("sr0", "1", "5");  // a DVD drive
    system.number("8:2", "sda/sda2");
    system.number("8:17", "sdb/sdb1");
    system.number("8:32", "sdc");
    system.number("179:1", "mmcblk0/mmcblk0p1");
    system.number("179:33", "mmcblk1/mmcblk1p1");
    system.number("11:0", "sr0");
    system.label("CARTE\\x20A", "sdb1");
    system.label("EOS_DIGITAL", "mmcblk0p1");
    system.label("SYSTEME", "sda2");

    // Created with a real space; the mount table lists it as \040, as mountinfo escapes a space.
    const fs::path card = system.mount_point("CARTE A");
    const fs::path camera = system.mount_point("EOS_DIGITAL");
    // Never created, so this drive is listed but cannot be measured.
    const fs::path key = system.root() / "media" / "absent";  // mounted, then its folder removed
    const std::string escaped_card = (system.root() / "media" / "CARTE\\040A").string();
    system.mount_table({
        mount_line(20, "8:2", "/", "/", "ext4"),
        mount_line(21, "0:22", "/", "/proc", "proc"),
        mount_line(30, "8:17", "/", escaped_card, "vfat"),
        mount_line(31, "8:17", "/DCIM", system.mount_point("dossier-lie").string(), "vfat"),
        mount_line(32, "8:17", "/", system.mount_point("encore").string(), "vfat"),
        mount_line(33, "179:1", "/", camera.string(), "exfat"),
        mount_line(34, "179:33", "/", "/boot/firmware", "vfat"),
        mount_line(35, "11:0", "/", "/media/dvd", "iso9660"),
        mount_line(36, "8:32", "/", key.string(), "vfat"),
        mount_line(37, "8:99", "/", "/mnt/inconnu", "vfat"),
        "ligne illisible",
    });

    const auto drives = list_removable_drives(system.sources());

    // Only sdb1's first root mount, the SD card and the whole-disk key pass; the system disk,
    // proc, the /DCIM bind, the second sdb1 mount, the MMC chip, the DVD, the unknown number and
    // the unreadable line are left out.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].mount_point, card);
    EXPECT_EQ(drives[0].label, "CARTE A");
    EXPECT_EQ(drives[1].mount_point, camera);
    EXPECT_EQ(drives[1].label, "EOS_DIGITAL");
    EXPECT_EQ(drives[2].mount_point, key);
    EXPECT_EQ(drives[2].label, "");
    for (const auto& drive : {drives[0], drives[1]}) {
        ASSERT_TRUE(drive.size_bytes && drive.free_bytes) << drive.mount_point;
        EXPECT_GT(*drive.size_bytes, 0u);
        EXPECT_LE(*drive.free_bytes, *drive.size_bytes);
    }
    EXPECT_FALSE(drives[2].size_bytes.has_value()) << "a mount point that cannot be measured has no size";
}

TEST(RemovableDrives, NothingReadableGivesAnEmptyList) {
    const test::TempDir dir;
    // The same missing path serves as all three sources.
    EXPECT_TRUE(list_removable_drives({dir / "absent", dir / "absent", dir / "absent"}).empty());
}

}  // namespace
}  // namespace zv::platform
