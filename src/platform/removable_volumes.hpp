#pragma once

// The removable drives that are plugged in and mounted: memory cards and USB keys, which the card
// backup offers as sources. On Linux read from the system's own tables, without a shell or a child
// process; on Windows from PowerShell's list of removable logical disks (the sources are unused).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

struct RemovableDrive {
    std::filesystem::path mount_point;  // the drive's path: where its file system is mounted
    std::string label;                  // the volume's name, empty when it has none
    // In bytes, as the system states them: the Windows query's answer is read as a decimal number,
    // which may carry a sign or a fraction. Unknown when missing or unreadable.
    std::optional<double> size_bytes;
    std::optional<double> free_bytes;  // available to the calling user
};

// Where the facts are read. Tests point them at a prepared tree.
struct RemovableDriveSources {
    std::filesystem::path mount_table = "/proc/self/mountinfo";
    std::filesystem::path block_devices = "/sys/dev/block";  // "MAJ:MIN" links into the device tree
    std::filesystem::path labels = "/dev/disk/by-label";     // links named by label to the device
};

// The mounted file systems of removable disks (and of memory cards in built-in readers, which the
// system does not mark removable), in the order of the mount table, each device once. Never fails:
// whatever cannot be read gives a shorter list or missing sizes.
std::vector<RemovableDrive> list_removable_drives(const RemovableDriveSources& sources = {});

// The drives of the Windows query's answer (one line per drive: device id, volume name, size and
// free space in bytes, separated by "|"). A line whose first field does not end with ":" is
// skipped; a number is read as it stands in its field, and a missing or unreadable one is left
// unknown. The path is the device id and "\".
std::vector<RemovableDrive> parse_removable_drive_lines(std::string_view output);

}  // namespace zv::platform
