#if defined(_WIN32)

#include "platform/known_folder.hpp"
#include "platform/windows_calls.hpp"

#include <knownfolders.h>
#include <shlobj.h>

namespace zv::platform {

// The user's roaming application-data folder, as the system's known-folder call resolves it.
IoResult<std::filesystem::path> roaming_app_data_folder() {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return std::unexpected(IoError::from_os(static_cast<int>(HRESULT_CODE(result))));
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

}  // namespace zv::platform

#endif
