#if defined(__linux__)

#include "platform/volume_facts.hpp"

#include "platform/mount_table.hpp"
#include "platform/native_fs.hpp"
#include "text/failure.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace zv::platform {

namespace {

constexpr std::string_view kMediumUnidentified = "Identité du support indisponible (réseau ou volume non exposé)";
constexpr int kMaxDeviceDepth = 8;

bool is_leading_part(const std::filesystem::path& prefix, const std::filesystem::path& path) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) {
            continue;  // a trailing separator
        }
        if (p == path.end() || *p != *q) {
            return false;
        }
    }
    return true;
}

// The mount that holds a folder of that device and real path, when its mount id is not known: the
// one of its device whose mount point leads to the folder, else the last mount of its device, else
// the deepest mount point above the folder. Later lines win ties, since a later mount hides an
// earlier one at the same place. An empty real path leads nowhere: the device alone decides.
const MountEntry* find_mount(const std::vector<MountEntry>& mounts, dev_t device, const std::filesystem::path& real) {
    const MountEntry* by_device = nullptr;
    const MountEntry* by_device_and_place = nullptr;
    const MountEntry* by_place = nullptr;
    const auto deeper = [](const MountEntry* best, const MountEntry& candidate) {
        return best == nullptr || std::distance(candidate.mount_point.begin(), candidate.mount_point.end()) >=
                                      std::distance(best->mount_point.begin(), best->mount_point.end());
    };
    for (const MountEntry& mount : mounts) {
        const bool same_device = makedev(mount.major, mount.minor) == device;
        const bool above = !real.empty() && is_leading_part(mount.mount_point, real);
        if (same_device) {
            by_device = &mount;
        }
        if (same_device && above && deeper(by_device_and_place, mount)) {
            by_device_and_place = &mount;
        }
        if (above && deeper(by_place, mount)) {
            by_place = &mount;
        }
    }
    if (by_device_and_place != nullptr) {
        return by_device_and_place;
    }
    return by_device != nullptr ? by_device : by_place;
}

// The id of the mount that holds a held folder, as the mount table's first field gives it; nothing
// from a kernel older than 5.8, which does not tell.
std::optional<std::uint64_t> mount_id_of(int folder) {
    struct statx info {};
    if (statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    return info.stx_mnt_id;
}

// The real path of a held folder as the system names its descriptor, read without resolving any
// path text; empty when it does not fit in one path text (a folder that deep is found by its
// device alone) or cannot be read.
std::filesystem::path real_path_of(int folder) {
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target.front() != '/') {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The mount that holds a held folder: the one its mount id names, else the one its device and real
// path point to.
const MountEntry* mount_of_folder(const std::vector<MountEntry>& mounts, int folder, dev_t device) {
    if (const auto id = mount_id_of(folder)) {
        const auto named = std::ranges::find(mounts, *id, &MountEntry::id);
        if (named != mounts.end()) {
            return &*named;
        }
    }
    return find_mount(mounts, device, real_path_of(folder));
}

// A whole disk's number: its device number packed as the kernel packs it, major << 20 | minor.
IoResult<std::uint32_t> read_device_number(const std::filesystem::path& dev_file) {
    std::ifstream in(dev_file);
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    if (!(in >> major >> colon >> minor) || colon != ':' || major >= (1u << 12) || minor >= (1u << 20)) {
        return std::unexpected(
            IoError::own(IoErrorKind::invalid_data, "Numéro de périphérique illisible : " + dev_file.string()));
    }
    return static_cast<std::uint32_t>(major << 20 | minor);
}

// The whole disks beneath a block device of the sysfs tree: a partition's parent disk, the disks
// beneath each member of a device-mapper or RAID device, or the device itself.
IoResult<void> collect_disks(const std::filesystem::path& node, int depth, std::set<std::uint32_t>& disks) {
    if (depth > kMaxDeviceDepth) {
        return std::unexpected(IoError::own(IoErrorKind::invalid_data, "Chaîne de périphériques trop profonde"));
    }
    std::error_code error;
    const auto real = std::filesystem::canonical(node, error);
    if (error) {
        return std::unexpected(IoError::from_os(error.value()));
    }
    if (std::filesystem::exists(real / "partition", error)) {
        auto number = ZV_TRY(read_device_number(real.parent_path() / "dev"));
        disks.insert(number);
        return {};
    }
    bool has_members = false;
    for (std::filesystem::directory_iterator it(real / "slaves", error), end; !error && it != end;
         it.increment(error)) {
        has_members = true;
        ZV_TRY(collect_disks(it->path(), depth + 1, disks));
    }
    if (has_members) {
        return {};
    }
    auto number = ZV_TRY(read_device_number(real / "dev"));
    disks.insert(number);
    return {};
}

// A file system without a device number of its own (a btrfs subvolume, for one) names its block
// device as the mount's source.
std::optional<dev_t> block_device_of(const MountEntry& mount) {
    if (mount.major != 0) {
        return makedev(mount.major, mount.minor);
    }
    struct stat info {};
    if (!mount.source.starts_with("/dev/") || stat(mount.source.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_rdev;
}

std::optional<std::uint64_t> free_bytes_of(int fd, std::vector<std::string>& warnings) {
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0) {
        warnings.push_back("Espace libre : " + error_text(IoError::last_os()));
        return std::nullopt;
    }
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(info.f_bavail), static_cast<std::uint64_t>(info.f_frsize),
                               &bytes)) {
        bytes = UINT64_MAX;
    }
    return bytes;
}

void add_disk_numbers(const MountEntry& mount, const std::filesystem::path& block_devices, VolumeFacts& facts) {
    const auto device = block_device_of(mount);
    std::error_code error;
    const auto node = device ? block_devices / (std::to_string(major(*device)) + ":" + std::to_string(minor(*device)))
                             : std::filesystem::path();
    if (!device || !std::filesystem::exists(node, error)) {
        facts.warnings.emplace_back(kMediumUnidentified);
        return;
    }
    std::set<std::uint32_t> disks;
    if (auto collected = collect_disks(node, 0, disks); !collected) {
        facts.warnings.push_back("Étendues du volume indisponibles : " + error_text(collected.error()));
        return;
    }
    facts.disk_numbers.assign(disks.begin(), disks.end());
}

}  // namespace

NativeVolumeFactsSource::NativeVolumeFactsSource()
    : NativeVolumeFactsSource("/proc/self/mountinfo", "/sys/dev/block") {}

IoResult<VolumeFacts> NativeVolumeFactsSource::read(const Handle& folder,
                                                    const std::filesystem::path& /*folder_path*/) const {
    VolumeFacts facts;
    const int fd = folder.fd();
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const std::string reason = error_text(IoError::last_os());
        facts.warnings.push_back("Espace libre : " + reason);
        facts.warnings.push_back("Volume non identifiable : " + reason);
        return facts;
    }
    facts.free_bytes = free_bytes_of(fd, facts.warnings);
    const auto mounts = read_mount_table(mount_table_);
    if (!mounts) {
        facts.warnings.push_back("Volume non identifiable : " + error_text(mounts.error()));
        return facts;
    }
    const MountEntry* mount = mount_of_folder(*mounts, fd, info.st_dev);
    if (mount == nullptr) {
        facts.warnings.emplace_back("Volume non identifiable : Point de montage introuvable");
        return facts;
    }
    facts.file_system = file_system_display_name(mount->type);
    add_disk_numbers(*mount, block_devices_, facts);
    return facts;
}

std::string file_system_display_name(std::string_view type) {
    if (type == "vfat") {
        return "FAT32";
    }
    if (type == "exfat") {
        return "exFAT";
    }
    if (type == "ntfs" || type == "ntfs3") {
        return "NTFS";
    }
    return std::string(type);
}

}  // namespace zv::platform

#endif
