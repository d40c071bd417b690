#include "platform/volume_facts.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

std::uint32_t disk_number(unsigned major, unsigned minor) { return major << 20 | minor; }

std::string device_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
}

// The mount table's spelling of a path: blanks as octal escapes.
std::string escaped(const fs::path& path) {
    std::string text;
    for (const char c : path.string()) {
        text += c == ' ' ? std::string("\\040") : std::string(1, c);
    }
    return text;
}

// A prepared mount table and block-device tree around a real folder ("card 1") of the temporary
// folder, so that the facts come from fixtures while free space comes from the real disk.
class VolumeFactsTest : public testing::Test {
protected:
    VolumeFactsTest() { fs::create_directories(card_); }

    void mount_card_as(const std::string& device, const std::string& type) {
        temp_.write("mountinfo", "27 1 " + device_of(card_) + " / / rw - ext4 /dev/root rw\n" + "90 27 " + device +
                                     " / " + escaped(card_) + " rw,relatime shared:1 - " + type + " /dev/sdx1 rw\n");
    }

    // A block device of the fake tree: its folder under devices, its "dev" file, and its entry
    // under dev/block when it is the card's device.
    void add_block_device(const std::string& relative, const std::string& number) {
        temp_.write("sys/devices/" + relative + "/dev", number + "\n");
    }

    void expose(const std::string& number, const std::string& relative) {
        fs::create_directories(temp_ / "sys/dev/block");
        fs::create_directory_symlink(temp_ / "sys/devices" / relative, temp_ / "sys/dev/block" / number);
    }

    VolumeFacts facts() const {
        const NativeVolumeFactsSource source(temp_ / "mountinfo", temp_ / "sys/dev/block");
        auto read = source.read(card_);
        EXPECT_TRUE(read.has_value());
        return read ? *read : VolumeFacts{};
    }

    test::TempDir temp_;
    fs::path card_ = temp_ / "card 1";
};

TEST(FileSystemNameTest, KnownTypesTakeTheirUsualName) {
    const struct {
        const char* type;
        const char* name;
    } cases[] = {{"vfat", "FAT32"}, {"exfat", "exFAT"}, {"ntfs", "NTFS"},      {"ntfs3", "NTFS"},
                 {"ext4", "ext4"},  {"btrfs", "btrfs"}, {"fuseblk", "fuseblk"}};
    for (const auto& c : cases) {
        EXPECT_EQ(file_system_display_name(c.type), c.name);
    }
}

TEST_F(VolumeFactsTest, PartitionCountsAsItsWholeDisk) {
    const std::string device = device_of(card_);
    mount_card_as(device, "vfat");
    add_block_device("sdb", "8:16");
    add_block_device("sdb/sdb1", device);
    temp_.write("sys/devices/sdb/sdb1/partition", "1\n");
    expose(device, "sdb/sdb1");

    const VolumeFacts read = facts();
    EXPECT_EQ(read.file_system, "FAT32");
    EXPECT_TRUE(read.free_bytes.has_value());
    EXPECT_EQ(read.disk_numbers, std::vector<std::uint32_t>{disk_number(8, 16)});
    EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
}

TEST_F(VolumeFactsTest, MappedDeviceCountsAsTheDisksBeneathEachOnce) {
    const std::string device = device_of(card_);
    mount_card_as(device, "exfat");
    add_block_device("sdb", "8:16");
    add_block_device("sda", "8:0");
    for (const char* partition : {"sda/sda2", "sda/sda3", "sdb/sdb1"}) {
        add_block_device(partition, "8:99");
        temp_.write(std::string("sys/devices/") + partition + "/partition", "1\n");
    }
    add_block_device("dm-0", device);
    fs::create_directories(temp_ / "sys/devices/dm-0/slaves");
    for (const char* partition : {"sdb/sdb1", "sda/sda3", "sda/sda2"}) {
        fs::create_directory_symlink(temp_ / "sys/devices" / partition,
                                     temp_ / "sys/devices/dm-0/slaves" / fs::path(partition).filename());
    }
    expose(device, "dm-0");

    const VolumeFacts read = facts();
    EXPECT_EQ(read.file_system, "exFAT");
    EXPECT_EQ(read.disk_numbers, (std::vector<std::uint32_t>{disk_number(8, 0), disk_number(8, 16)}));
    EXPECT_TRUE(read.warnings.empty());
}

TEST_F(VolumeFactsTest, DeviceWithoutABlockNodeIsAWarning) {
    mount_card_as(device_of(card_), "ntfs3");
    fs::create_directories(temp_ / "sys/dev/block");

    const VolumeFacts read = facts();
    EXPECT_EQ(read.file_system, "NTFS");
    EXPECT_TRUE(read.free_bytes.has_value());
    EXPECT_TRUE(read.disk_numbers.empty());
    EXPECT_EQ(read.warnings,
              std::vector<std::string>{"Identité du support indisponible (réseau ou volume non exposé)"});
}

TEST_F(VolumeFactsTest, MissingFolderGivesWarningsNotAFailure) {
    mount_card_as(device_of(card_), "vfat");
    const NativeVolumeFactsSource source(temp_ / "mountinfo", temp_ / "sys/dev/block");
    const auto read = source.read(temp_ / "absent");
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->free_bytes.has_value());
    EXPECT_FALSE(read->file_system.has_value());
    EXPECT_EQ(read->warnings,
              (std::vector<std::string>{"Espace libre : No such file or directory (os error 2)",
                                        "Volume non identifiable : No such file or directory (os error 2)"}));
}

TEST(ReadVolumeFactsTest, EmptyPathIsInvalidInput) {
    const auto read = read_volume_facts("");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), IoErrorKind::invalid_input);
    EXPECT_EQ(error_text(read.error()), "cannot make an empty path absolute");
}

class FullFat32Drive final : public VolumeFactsSource {
public:
    IoResult<VolumeFacts> read(const fs::path&) const override {
        return VolumeFacts{.free_bytes = 0, .file_system = "FAT32", .disk_numbers = {3}, .warnings = {}};
    }
};

TEST(ReadVolumeFactsTest, InstalledSourceAnswersUntilItsScopeEnds) {
    test::TempDir temp;
    {
        const ScopedVolumeFactsSource pretend(std::make_shared<FullFat32Drive>());
        const auto read = read_volume_facts(temp.path());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->file_system, "FAT32");
        EXPECT_EQ(read->free_bytes, 0u);
    }
    const auto native = read_volume_facts(temp.path());
    ASSERT_TRUE(native.has_value());
    EXPECT_NE(native->file_system, "FAT32");
    EXPECT_TRUE(native->free_bytes.has_value());
}

}  // namespace
}  // namespace zv::platform
