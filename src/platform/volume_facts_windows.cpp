#if defined(_WIN32)

#include "platform/fd.hpp"
#include "platform/native_fs.hpp"
#include "platform/volume_facts.hpp"
#include "platform/windows_calls.hpp"
#include "text/failure.hpp"

#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace zv::platform {

namespace {

constexpr DWORD kMaxExtents = 1024;
constexpr int kExtentAttempts = 3;

std::string system_reason() { return error_text(IoError::last_os()); }

// The text of a wide buffer up to its first NUL (all of it when there is none).
std::string text_up_to_nul(const std::wstring& buffer) {
    return utf8_of_wide(std::wstring_view(buffer.data(), std::min(buffer.find(L'\0'), buffer.size())));
}

std::uint32_t read_u32(const std::vector<std::byte>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The whole disks behind a volume, from its extents; asks again with room for every extent.
void add_disk_numbers(HANDLE volume, VolumeFacts& facts) {
    DWORD extents = 1;
    for (int attempt = 0; attempt < kExtentAttempts; ++attempt) {
        std::vector<std::byte> answer(8 + 24 * static_cast<std::size_t>(extents));
        DWORD returned = 0;
        const BOOL done = DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer.data(),
                                          static_cast<DWORD>(answer.size()), &returned, nullptr);
        const DWORD error = GetLastError();
        if (returned < 4) {
            facts.warnings.push_back(
                "Étendues non disponibles : " +
                (done ? std::string("réponse tronquée") : error_text(IoError::from_os(static_cast<int>(error)))));
            return;
        }
        const std::uint32_t count = read_u32(answer, 0);
        if (count < 1 || count > kMaxExtents) {
            facts.warnings.emplace_back("Nombre d'étendues non qualifié");
            return;
        }
        if (!done) {
            if (error != ERROR_MORE_DATA) {
                facts.warnings.push_back("Étendues non disponibles : " +
                                         error_text(IoError::from_os(static_cast<int>(error))));
                return;
            }
            extents = count;
            continue;
        }
        if (returned > answer.size() || returned < 8 + 24 * static_cast<std::size_t>(count)) {
            facts.warnings.emplace_back("Étendues Windows tronquées");
            return;
        }
        for (std::uint32_t index = 0; index < count; ++index) {
            facts.disk_numbers.push_back(read_u32(answer, 8 + 24 * static_cast<std::size_t>(index)));
        }
        std::ranges::sort(facts.disk_numbers);
        facts.disk_numbers.erase(std::unique(facts.disk_numbers.begin(), facts.disk_numbers.end()),
                                 facts.disk_numbers.end());
        return;
    }
}

// The bytes free to the calling user on the held folder's volume, its quotas counted.
void add_free_bytes(HANDLE folder, VolumeFacts& facts) {
    IO_STATUS_BLOCK io{};
    FILE_FS_FULL_SIZE_INFORMATION size{};
    const NTSTATUS status = NtQueryVolumeInformationFile(folder, &io, &size, sizeof size, FileFsFullSizeInformation);
    if (!NT_SUCCESS(status)) {
        facts.warnings.push_back("Espace libre : " + error_text(error_of_status(status)));
        return;
    }
    const auto units = static_cast<std::uint64_t>(size.CallerAvailableAllocationUnits.QuadPart);
    const std::uint64_t unit_bytes = std::uint64_t{size.SectorsPerAllocationUnit} * size.BytesPerSector;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(units, unit_bytes, &bytes)) {
        bytes = UINT64_MAX;
    }
    facts.free_bytes = bytes;
}

// Only the name is asked for: the volume's label and serial number are of no use here, and asking
// for them can fail where the name alone is given.
void add_file_system(HANDLE folder, VolumeFacts& facts) {
    std::wstring file_system(256, L'\0');
    if (GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, nullptr, file_system.data(),
                                      static_cast<DWORD>(file_system.size()))) {
        facts.file_system = text_up_to_nul(file_system);
    } else {
        facts.warnings.push_back("Système de fichiers : " + system_reason());
    }
}

// The volume's own name ("\\?\Volume{…}", without a final "\"), cut from the held folder's path as
// the system writes it from the volume's name; nothing when the volume has none (a network share).
IoResult<std::optional<std::wstring>> volume_name_of(HANDLE folder) {
    std::wstring path(32768, L'\0');
    const DWORD units = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
    if (units == 0 || units >= path.size()) {
        return std::nullopt;
    }
    path.resize(units);
    constexpr std::wstring_view volume_prefix = L"\\\\?\\Volume{";
    const std::size_t end = path.find(L'}');
    if (!path.starts_with(volume_prefix) || end == std::wstring::npos) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Nom de volume Windows invalide"));
    }
    path.resize(end + 1);
    return path;
}

}  // namespace

// Windows asks the system itself; the mount table and block-device tree of Linux have no meaning.
NativeVolumeFactsSource::NativeVolumeFactsSource() = default;

IoResult<VolumeFacts> NativeVolumeFactsSource::read(const Handle& folder,
                                                    const std::filesystem::path& /*folder_path*/) const {
    VolumeFacts facts;
    add_free_bytes(folder.fd(), facts);
    add_file_system(folder.fd(), facts);
    const auto volume_name = ZV_TRY(volume_name_of(folder.fd()));
    if (!volume_name) {
        facts.warnings.emplace_back("Identité du support indisponible (réseau ou volume non exposé)");
        return facts;
    }
    const Fd volume(
        CreateFileW(volume_name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume.valid()) {
        facts.warnings.push_back("Étendues du volume indisponibles : " + system_reason());
        return facts;
    }
    add_disk_numbers(volume.get(), facts);
    return facts;
}

// Windows names its file systems as users know them already.
std::string file_system_display_name(std::string_view type) { return std::string(type); }

}  // namespace zv::platform

#endif
