#pragma once

// The file side of reading a catalogued file's EXIF: the file opened and pinned, its first 16 MiB
// read for the EXIF block, its whole content fingerprinted with a check that it did not change
// meanwhile, and a JPEG, PNG or TIFF picture qualified by decoding it under the program's limits.
// Runs on the blocking pool and takes no lock but the decoder's.

#include "core/path_guard.hpp"
#include "core/scan_inventory.hpp"
#include "imaging/exif_record.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zv::imaging {

// The EXIF block is looked for in this much of the file's beginning.
inline constexpr std::uint64_t kExifWindowBytes = 16'777'216;

struct MediaInspection {
    core::MediaFingerprint fingerprint;
    // Held until the catalogue has been updated, so that the file read is the file recorded.
    core::PinnedFile open_file;
    // Width and height are the decoded picture's when it was qualified, none when that failed.
    MediaExif exif;
    std::optional<std::string> qualification_error;
};

// Fails with the open's, the read's or the fingerprint's text; a picture that fails to decode is no
// failure here but its qualification error.
std::expected<MediaInspection, std::string> inspect_media_file(const std::filesystem::path& path);

}  // namespace zv::imaging
