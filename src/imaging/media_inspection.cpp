/*
 * Opens a file, reads the EXIF window from its start, fingerprints its content and parses the EXIF
 * block from the window. Only for JPG, JPEG, PNG, TIF and TIFF extensions is the picture then
 * decoded, and its decoded sides replace the EXIF ones. A failed decode is recorded as the
 * qualification error. The open file is kept in the result.
 */
#include "imaging/media_inspection.hpp"

#include "imaging/decode.hpp"
#include "platform/native_fs.hpp"
#include "text/failure.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace zv::imaging {

namespace {

// Compared exactly as given, so only the upper-case spellings qualify.
bool is_qualified_extension(std::string_view extension) {
    return extension == "JPG" || extension == "JPEG" || extension == "PNG" || extension == "TIF" || extension == "TIFF";
}

// The decoded picture's sides replace what the EXIF block says; the pixels are dropped at once.
void qualify(const std::filesystem::path& path, MediaInspection& inspection) {
    // The read and decode run in a lambda so that ZV_TRY's early return lands in decoded as an
    // error instead of leaving qualify: a read failure also becomes the qualification error.
    auto decoded = [&]() -> std::expected<RgbImage, std::string> {
        const MediaBytes bytes = ZV_TRY(read_media_bytes(path));
        return decode_qualified_image(bytes);
    }();
    if (decoded) {
        inspection.exif.width = decoded->width;
        inspection.exif.height = decoded->height;
    } else {
        inspection.exif.width.reset();
        inspection.exif.height.reset();
        inspection.qualification_error = std::move(decoded.error());
    }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_file_start(const platform::Handle& file,
                                                                      std::uint64_t limit) {
    std::vector<std::uint8_t> bytes;
    std::array<std::byte, 65'536> block{};
    // Reads blocks of at most 64 KiB until the limit or end of file. For example, a limit of
    // 100000 asks for 65536 and then 34464; a short read simply loops again.
    while (bytes.size() < limit) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), limit - bytes.size()));
        const std::size_t read = ZV_TRY(platform::read_handle(file, std::span(block).first(wanted)));
        if (read == 0) {
            break;
        }
        const auto* first = reinterpret_cast<const std::uint8_t*>(block.data());
        bytes.insert(bytes.end(), first, first + read);
    }
    return bytes;
}

std::expected<MediaInspection, std::string> inspect_media_file(const std::filesystem::path& path) {
    core::PinnedFile opened = ZV_TRY(core::open_regular_file(path, platform::OpenMode::read_existing_file));
    std::vector<std::uint8_t> window = ZV_TRY(read_file_start(opened.file(), kExifWindowBytes));
    core::MediaFingerprint fingerprint = ZV_TRY(core::fingerprint_media_file(path));
    MediaExif exif = parse_media_exif(window);
    // Releases the window of up to 16 MiB before the picture is decoded, so the two buffers are
    // not held together.
    window.clear();
    window.shrink_to_fit();
    MediaInspection inspection{std::move(fingerprint), std::move(opened), std::move(exif), std::nullopt};
    if (is_qualified_extension(inspection.fingerprint.extension)) {
        qualify(path, inspection);
    }
    return inspection;
}

}  // namespace zv::imaging
