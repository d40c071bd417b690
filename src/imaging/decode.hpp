#pragma once

// Qualified decoding: the only way any tool gets at the pixels of a picture. A file is read whole
// under a byte budget, then decoded only when it passes every limit (size, format, TIFF layout,
// pixels, decoder memory, profile size and kind) into an upright 8-bit sRGB picture flattened on
// white. Every refusal is a French text that the calling tool records against the file.

#include "imaging/allocation.hpp"
#include "imaging/decode_budget.hpp"
#include "imaging/image.hpp"
#include "platform/native_fs.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::imaging {

// The whole content of one file, owned by the caller. Its bytes are not cleared when it is sized
// before a read: the readers give it back holding exactly the bytes read.
using MediaBytes = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

inline constexpr std::uint64_t kMaxMediaBytes = 67'108'864;
inline constexpr std::uint64_t kMaxPixels = 32'000'000;
inline constexpr std::uint64_t kMaxDecodedBytes = 268'435'456;
inline constexpr std::uint64_t kMaxIccProfileBytes = 4'194'304;

inline constexpr std::string_view kDecoderUnavailable = "Décodeur indisponible";
inline constexpr std::string_view kFileTooLarge = "Média non qualifié : fichier > 64 Mio";
inline constexpr std::string_view kSourceChanged = "Source modifiée ou budget de lecture dépassé";
inline constexpr std::string_view kReadBudgetExceeded = "Média non qualifié : budget de lecture dépassé";
inline constexpr std::string_view kUnqualifiedFormat = "Format non qualifié : seuls JPEG, PNG et TIFF sont décodés";
inline constexpr std::string_view kPixelBudgetExceeded = "Média non qualifié : budget de 32 mégapixels dépassé";
inline constexpr std::string_view kTiffHeaderTruncated = "En-tête TIFF tronqué";
inline constexpr std::string_view kTiffInvalidIfd = "IFD TIFF invalide";
inline constexpr std::string_view kTiffMultipage = "TIFF multipage non qualifié : exportez chaque page séparément";
inline constexpr std::string_view kProfileTooLarge = "Profil ICC trop volumineux";
// Only a counted pixel memory gives this: its decode gave up for want of its share of the budget,
// and is made again once the share is waited for (PixelMemory::wait_for_share).
inline constexpr std::string_view kDecodeBudgetBusy = "Budget de décodage occupé";

enum class PictureFormat : std::uint8_t { jpeg, png, tiff };

// The format named by the signature at the start of the bytes (never by a file name): PNG, JPEG,
// or classic TIFF in either byte order. BigTIFF and everything else give nothing.
std::optional<PictureFormat> recognise_format(std::span<const std::uint8_t> bytes) noexcept;

// Reads a file whole through the safe open: at most 64 MiB, into one buffer sized from the file
// beforehand (a failed reservation is reported, never fatal), and refused when the content read
// differs in length from the size the file had when opened. Counts nothing against the decode budget.
std::expected<MediaBytes, std::string> read_media_bytes(const std::filesystem::path& path);

// Reads up to `limit` bytes from the file's position in one buffer sized beforehand (a failed
// reservation is reported), fewer at its end: the head of a file that is searched, never decoded
// whole (a RAW file's previews, a picture's EXIF block).
std::expected<MediaBytes, std::string> read_up_to(const platform::Handle& file, std::uint64_t limit);

// The same into a buffer that a loop keeps from one file to the next, so that its memory is neither
// mapped nor cleared again for every file; `into` holds the bytes read (its old content is lost).
std::expected<void, std::string> read_up_to(const platform::Handle& file, std::uint64_t limit, MediaBytes& into);

// Decodes the bytes, any number at once on as many threads: each decode first reserves from
// decode_budget() what its header says it will hold, and gives it back once its picture is made
// (a caller that keeps the picture holds its pixels outside the budget). Never keeps or changes
// the bytes. The checks that cost nothing (length, signature, TIFF header, sides, decoded
// size, orientation, profile size) all run before any pixel is decoded.
std::expected<RgbImage, std::string> decode_qualified_image(std::span<const std::uint8_t> bytes);

// The same decode for a caller that decodes one picture after another: the pixels are decoded into
// the memory the caller keeps between pictures (PixelMemory), which it fills again with the
// picture's pixels once done with them. The picture and every refusal are exactly those above.
std::expected<RgbImage, std::string> decode_qualified_image(std::span<const std::uint8_t> bytes, PixelMemory& memory);

// A decoded picture and the share of the decode budget its pixels hold, given back when this is
// destroyed: a caller that works on the whole picture at length (measuring it) keeps its pixels
// counted until it is done, so that many such callers at once stay within the budget together.
struct BudgetedImage {
    RgbImage picture;
    DecodeBudget::Reservation held;
};

// The decode above, into `memory`, the picture still counted in the budget.
std::expected<BudgetedImage, std::string> decode_qualified_image_budgeted(std::span<const std::uint8_t> bytes,
                                                                          PixelMemory& memory);

// The same decode for a caller that keeps only a copy reduced to fit a square box of `box` pixels:
// a picture with a side above the box comes out at fit_within_box of its full upright sides, by
// area averaging; a smaller one comes out whole, exactly as decode_qualified_image gives it. Every
// limit and refusal is that of the full picture. A JPEG is reduced by the codec while it is decoded
// (by 2, 4 or 8) as far as both sides stay at least the final ones, and only the rest of the way by
// the area average, the decoded picture still counted in the decode budget.
std::expected<RgbImage, std::string> decode_qualified_image_to_fit(std::span<const std::uint8_t> bytes,
                                                                   std::uint32_t box);

// What a decode gives a caller that resamples the picture itself, to sides it works out from the
// picture's full upright sides (a web copy): the picture upright, reduced by the codec where it can
// (a JPEG by 2, 4 or 8) as far as both sides stay at least the wanted ones, otherwise whole.
struct DecodedTowards {
    RgbImage picture;
    // The sides the caller's rule gave for the full upright sides.
    ImageSize wanted;
    // Where the whole picture lies in `picture`: its full sides divided by the codec's reduction.
    // A reduced side is rounded up, so its stored last pixel may hold less than a whole step of the
    // picture (turned upright, that pixel may come first); resampling this region keeps the
    // geometry of a resampling of the full decode.
    SourceRegion whole;
};

// Gives the sides a caller wants from a picture's full upright sides.
using WantedSides = std::function<ImageSize(ImageSize)>;

// The decode for such a caller. Every limit and refusal is that of the full picture (the pixel and
// memory budgets are checked against the full sides before anything is decoded), and so is the
// rule's input: the wanted sides never depend on how far the codec reduced.
std::expected<DecodedTowards, std::string> decode_qualified_image_towards(std::span<const std::uint8_t> bytes,
                                                                          PixelMemory& memory,
                                                                          const WantedSides& wanted_sides);

// The TIFF header of classic TIFF bytes: the first directory must lie inside the bytes, and no
// second directory may follow it (one page only). All offsets are computed in 64 bits.
std::expected<void, std::string> check_tiff_header(std::span<const std::uint8_t> bytes);

}  // namespace zv::imaging
