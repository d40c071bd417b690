#pragma once

#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

// What is known about the volume that holds a folder. Every difficulty in gathering a fact is a
// French warning here, never a failure.
struct VolumeFacts {
    std::optional<std::uint64_t> free_bytes;  // available to the calling user
    std::optional<std::string> file_system;   // "NTFS", "exFAT", "FAT32", "ext4", ...
    std::vector<std::uint32_t> disk_numbers;  // whole physical disks, ascending, without repeats
    std::vector<std::string> warnings;        // in the order in which they arose
};

// The facts are read through a folder that the caller holds, never by its path text: a folder of
// any depth is measured, and what is measured is the folder held, whatever the path leads to now.
// The path is the one the folder was opened by; it names the folder (an injected source answers by
// it) and is never opened again.
class VolumeFactsSource {
public:
    virtual ~VolumeFactsSource() = default;
    virtual IoResult<VolumeFacts> read(const Handle& folder, const std::filesystem::path& folder_path) const = 0;
};

// Reads the facts from the running system: free space of the folder's file system, its type from the
// mount table, and the whole disks behind its block device (a partition counts as its parent disk;
// a device-mapper or software-RAID device as the disks beneath it). A disk number is the disk's
// device number packed as major << 20 | minor. The mount is the one the held folder's mount id
// names, else the one found by its device and real path as the mount table lists them. The mount
// table and the block-device tree can be pointed elsewhere to read prepared fixtures.
class NativeVolumeFactsSource final : public VolumeFactsSource {
public:
    NativeVolumeFactsSource();
    NativeVolumeFactsSource(std::filesystem::path mount_table, std::filesystem::path block_devices);
    IoResult<VolumeFacts> read(const Handle& folder, const std::filesystem::path& folder_path) const override;

private:
    std::filesystem::path mount_table_;
    std::filesystem::path block_devices_;
};

// The facts of a held folder's volume through the process's installed source. An empty path fails
// with kind invalid input; everything else becomes a warning.
IoResult<VolumeFacts> read_volume_facts(const Handle& folder, const std::filesystem::path& folder_path);

// Replaces the process's source (nullptr restores the native one); returns the previous one. Tests
// use it to pretend that a destination is FAT32, full or on a given disk.
std::shared_ptr<const VolumeFactsSource> install_volume_facts_source(std::shared_ptr<const VolumeFactsSource> source);

class ScopedVolumeFactsSource {
public:
    explicit ScopedVolumeFactsSource(std::shared_ptr<const VolumeFactsSource> source)
        : previous_(install_volume_facts_source(std::move(source))) {}
    ~ScopedVolumeFactsSource() { install_volume_facts_source(std::move(previous_)); }
    ScopedVolumeFactsSource(const ScopedVolumeFactsSource&) = delete;
    ScopedVolumeFactsSource& operator=(const ScopedVolumeFactsSource&) = delete;

private:
    std::shared_ptr<const VolumeFactsSource> previous_;
};

// The name under which users know a file-system type: vfat is "FAT32", exfat "exFAT", ntfs and
// ntfs3 "NTFS"; any other type as the system names it.
std::string file_system_display_name(std::string_view type);

}  // namespace zv::platform
