#include "platform/volume_facts.hpp"

#include "core/folder_walk_deep_tree.hpp"
#include "platform/mount_table.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <optional>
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

// The id of the mount that holds a folder, as the running kernel gives it; nothing from a kernel
// that does not tell.
std::optional<std::uint64_t> mount_id_of(const fs::path& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &info) != 0 || (info.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    return info.stx_mnt_id;
}

Handle held_folder(const fs::path& path) {
    auto folder = nt_open_path(path, OpenMode::open_folder);
    EXPECT_TRUE(folder.has_value()) << path;
    return folder ? std::move(*folder) : Handle();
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

    // The card's line carries the card's own mount id; the root's line an id of no real mount.
    void mount_card_as(const std::string& device, const std::string& type) {
        const std::string card_id = std::to_string(card_mount_id_);
        const std::string other_id = std::to_string(card_mount_id_ + 1);
        temp_.write("mountinfo", other_id + " 1 " + device_of(card_) + " / / rw - ext4 /dev/root rw\n" + card_id + " " +
                                     other_id + " " + device + " / " + escaped(card_) + " rw,relatime shared:1 - " +
                                     type + " /dev/sdx1 rw\n");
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
        auto read = source.read(held_folder(card_), card_);
        EXPECT_TRUE(read.has_value());
        return read ? *read : VolumeFacts{};
    }

    test::TempDir temp_;
    fs::path card_ = temp_ / "card 1";
    std::uint64_t card_mount_id_ = mount_id_of(temp_.path()).value_or(0);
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

TEST_F(VolumeFactsTest, AFolderHandleThatIsNotOpenGivesWarningsNotAFailure) {
    mount_card_as(device_of(card_), "vfat");
    const NativeVolumeFactsSource source(temp_ / "mountinfo", temp_ / "sys/dev/block");
    const auto read = source.read(Handle(), card_);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->free_bytes.has_value());
    EXPECT_FALSE(read->file_system.has_value());
    EXPECT_EQ(read->warnings, (std::vector<std::string>{"Espace libre : Bad file descriptor (os error 9)",
                                                        "Volume non identifiable : Bad file descriptor (os error 9)"}));
}

// Which line of the table holds the card: the one its mount id names, whatever its device and place;
// without that id (a kernel before 5.8, or a table that lacks it), the line of the card's device
// whose mount point leads to the card, though a later line of the same device mounts elsewhere.
TEST_F(VolumeFactsTest, TheMountIdNamesTheMountElseItsDeviceAndPlace) {
    if (!mount_id_of(card_)) {
        GTEST_SKIP() << "this kernel tells no folder's mount id (Linux 5.8 and later do)";
    }
    const std::string device = device_of(card_);
    const auto line = [](std::uint64_t id, const std::string& on_device, const std::string& place, const char* type) {
        return std::to_string(id) + " 1 " + on_device + " / " + place + " rw - " + type + " /dev/sdx1 rw\n";
    };
    const std::uint64_t own = card_mount_id_;
    const struct {
        const char* name;
        std::string table;
        const char* file_system;
    } cases[] = {
        {"named by its mount id",
         line(own + 1, device, escaped(card_), "vfat") + line(own, "0:999", "/ailleurs", "exfat"), "exFAT"},
        {"found by device and place",
         line(own + 1, device, escaped(card_), "vfat") + line(own + 2, device, "/ailleurs", "ext4"), "FAT32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_.write("mountinfo", c.table);
        EXPECT_EQ(facts().file_system, c.file_system);
    }
}

// A folder deeper than one path text is measured through its held handle, as its shallow top is.
TEST(ReadVolumeFactsTest, AFolderDeeperThanOnePathTextIsMeasuredThroughItsHandle) {
    const test::DeepTempDir tree;
    const std::string level_name(99, 'd');
    constexpr std::size_t levels = 160;  // 160 folders of 100 bytes: a path of 16,000 bytes and more
    {
        const Fd base = tree.fd();
        test::make_chain(base.get(), levels, level_name, [](int, std::size_t) {});
    }
    const fs::path deep = test::repeated(tree.dir().path(), level_name, levels);
    ASSERT_GT(deep.native().size(), 16000U);

    const auto top = read_volume_facts(held_folder(tree.dir().path()), tree.dir().path());
    const auto bottom = read_volume_facts(held_folder(deep), deep);
    ASSERT_TRUE(top.has_value() && bottom.has_value());
    EXPECT_TRUE(bottom->free_bytes.has_value());
    ASSERT_TRUE(bottom->file_system.has_value()) << (bottom->warnings.empty() ? "" : bottom->warnings.front());
    EXPECT_EQ(bottom->file_system, top->file_system);
    EXPECT_EQ(bottom->disk_numbers, top->disk_numbers);
    EXPECT_EQ(bottom->warnings, top->warnings);
}

TEST(ReadVolumeFactsTest, EmptyPathIsInvalidInput) {
    const test::TempDir temp;
    const auto read = read_volume_facts(held_folder(temp.path()), "");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), IoErrorKind::invalid_input);
    EXPECT_EQ(error_text(read.error()), "cannot make an empty path absolute");
}

class FullFat32Drive final : public VolumeFactsSource {
public:
    IoResult<VolumeFacts> read(const Handle&, const fs::path&) const override {
        return VolumeFacts{.free_bytes = 0, .file_system = "FAT32", .disk_numbers = {3}, .warnings = {}};
    }
};

TEST(ReadVolumeFactsTest, InstalledSourceAnswersUntilItsScopeEnds) {
    test::TempDir temp;
    {
        const ScopedVolumeFactsSource pretend(std::make_shared<FullFat32Drive>());
        const auto read = read_volume_facts(held_folder(temp.path()), temp.path());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->file_system, "FAT32");
        EXPECT_EQ(read->free_bytes, 0u);
    }
    const auto native = read_volume_facts(held_folder(temp.path()), temp.path());
    ASSERT_TRUE(native.has_value());
    EXPECT_NE(native->file_system, "FAT32");
    EXPECT_TRUE(native->free_bytes.has_value());
}

}  // namespace
}  // namespace zv::platform
