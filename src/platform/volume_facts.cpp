// The parts of the volume facts that do not depend on the system: the installed source and the
// check of the request. The system's own answers are in volume_facts_linux.cpp and
// volume_facts_windows.cpp.

#include "platform/volume_facts.hpp"

#include "platform/native_fs_shared.hpp"
#include "text/failure.hpp"

#include <mutex>
#include <utility>

namespace zv::platform {

namespace {

std::mutex& volume_source_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const VolumeFactsSource>& volume_source_slot() {
    static std::shared_ptr<const VolumeFactsSource> source;  // empty: the native source
    return source;
}

std::shared_ptr<const VolumeFactsSource> current_volume_source() {
    static const auto kNative = std::make_shared<const NativeVolumeFactsSource>();
    const std::lock_guard lock(volume_source_mutex());
    return volume_source_slot() != nullptr ? volume_source_slot() : kNative;
}

}  // namespace

NativeVolumeFactsSource::NativeVolumeFactsSource(std::filesystem::path mount_table, std::filesystem::path block_devices)
    : mount_table_(std::move(mount_table)), block_devices_(std::move(block_devices)) {}

IoResult<VolumeFacts> read_volume_facts(const Handle& folder, const std::filesystem::path& folder_path) {
    ZV_TRY(refuse_empty_path(folder_path));
    return current_volume_source()->read(folder, folder_path);
}

std::shared_ptr<const VolumeFactsSource> install_volume_facts_source(std::shared_ptr<const VolumeFactsSource> source) {
    const std::lock_guard lock(volume_source_mutex());
    return std::exchange(volume_source_slot(), std::move(source));
}

}  // namespace zv::platform
