#pragma once

// What a reading of one catalogued file stores in its row: the EXIF values the catalogue keeps, the
// size, checksum and time read from the file, and whether its picture failed to decode. The scores
// and the duration are cleared when the content changed since the row's checksum.

#include "core/scan_inventory.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::db {

inline constexpr std::string_view kMediaPathChangedMessage = "Le média du catalogue a changé pendant la lecture";
inline constexpr std::string_view kMediaRowVanishedMessage = "Le média a disparu du catalogue pendant la lecture";

struct MediaMetadata {
    core::MediaFingerprint fingerprint;
    std::optional<std::string> camera_model;
    std::optional<std::string> captured_at;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool unqualified = false;  // the picture was read but failed to decode
};

// The caller holds the catalogue lock, which keeps every other user out between the path check and
// the update. Fails with the database error's text (an id no longer catalogued: "Query returned no
// rows"), media_path_changed_message when the id now names another file (nothing written), or
// media_row_vanished_message.
std::expected<void, std::string> store_media_metadata(sqlite3& db, std::string_view file_id,
                                                      const MediaMetadata& metadata);

}  // namespace zv::db
