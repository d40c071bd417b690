#if defined(__linux__)

#include "platform/removable_volumes.hpp"

#include "json/escapes.hpp"
#include "platform/mount_table.hpp"

#include <sys/statvfs.h>

#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace zv::platform {

namespace {

// Each block device once, at its first mount of the whole file system; a folder of it mounted
// elsewhere again is not another drive. An unreadable table gives no drive.
std::vector<MountEntry> read_whole_mounts(const std::filesystem::path& mount_table) {
    std::vector<MountEntry> mounts;
    std::set<std::string> seen;
    for (auto& mounted : read_mount_table(mount_table).value_or(std::vector<MountEntry>{})) {
        if (mounted.major != 0 && mounted.root == "/" && seen.insert(mounted.device).second) {
            mounts.push_back(std::move(mounted));
        }
    }
    return mounts;
}

std::string first_word_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// The whole disk of a block device in the device tree: a partition's parent, else the device.
std::filesystem::path disk_of(const std::filesystem::path& device) {
    std::error_code error;
    return std::filesystem::exists(device / "partition", error) ? device.parent_path() : device;
}

// A disk the system marks removable (a card reader, a USB key), optical drives aside; or a memory
// card in a reader of the machine itself, which the system leaves unmarked.
bool is_removable_disk(const std::filesystem::path& disk) {
    const std::string type = first_word_of(disk / "device" / "type");
    constexpr std::string_view optical_drive_type = "5";
    constexpr std::string_view memory_card_type = "SD";
    if (type == optical_drive_type) {
        return false;
    }
    return first_word_of(disk / "removable") == "1" || type == memory_card_type;
}

// The device's node in the device tree, or nothing when it has none there.
std::optional<std::filesystem::path> device_node(const std::filesystem::path& block_devices,
                                                 const std::string& device) {
    std::error_code error;
    auto node = std::filesystem::canonical(block_devices / device, error);
    if (error) {
        return std::nullopt;
    }
    return node;
}

// The label links write each unsafe byte of a label as "\xHH" ("\x20" for a space, "\x2f" for "/").
std::string unescape_label(std::string_view name) {
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool escaped = name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
                             json::hex_digit_value(name[i + 2]) >= 0 && json::hex_digit_value(name[i + 3]) >= 0;
        if (escaped) {
            label += static_cast<char>(json::hex_digit_value(name[i + 2]) * 16 + json::hex_digit_value(name[i + 3]));
            i += 3;
        } else {
            label += name[i];
        }
    }
    return label;
}

// Label by device name ("sdb1"), from the links of the label folder to their devices.
std::map<std::string, std::string> read_labels(const std::filesystem::path& labels) {
    std::map<std::string, std::string> by_device;
    std::error_code error;
    for (std::filesystem::directory_iterator it(labels, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(it->path(), unreadable);
        if (!unreadable) {
            by_device.emplace(target.filename().string(), unescape_label(it->path().filename().string()));
        }
    }
    return by_device;
}

std::optional<double> times_fragment(std::uint64_t count, std::uint64_t fragment) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, fragment, &bytes)) {
        return std::nullopt;
    }
    return static_cast<double>(bytes);
}

void add_space(RemovableDrive& drive) {
    struct statvfs info {};
    if (::statvfs(drive.mount_point.c_str(), &info) != 0) {
        return;
    }
    drive.size_bytes = times_fragment(info.f_blocks, info.f_frsize);
    drive.free_bytes = times_fragment(info.f_bavail, info.f_frsize);
}

}  // namespace

std::vector<RemovableDrive> list_removable_drives(const RemovableDriveSources& sources) {
    const auto labels = read_labels(sources.labels);
    std::vector<RemovableDrive> drives;
    for (const auto& mounted : read_whole_mounts(sources.mount_table)) {
        const auto node = device_node(sources.block_devices, mounted.device);
        if (!node || !is_removable_disk(disk_of(*node))) {
            continue;
        }
        RemovableDrive drive{mounted.mount_point, {}, std::nullopt, std::nullopt};
        if (const auto label = labels.find(node->filename().string()); label != labels.end()) {
            drive.label = label->second;
        }
        add_space(drive);
        drives.push_back(std::move(drive));
    }
    return drives;
}

}  // namespace zv::platform

#endif
