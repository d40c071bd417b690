/*
 * Finds the EXIF block in the first bytes of a picture file and turns a few of its tags into the
 * text and numbers of a MediaExif record. find_exif_block picks a container by its leading bytes.
 * It hands a ByteView to one walker: JPEG segments, PNG chunks, WebP RIFF chunks, or the HEIF
 * meta, iinf and iloc boxes. The walker returns the TIFF structure as a sub-span of the same
 * bytes. exif::ExifBlock::read parses that span, and parse_media_exif reads each fact from the
 * primary or EXIF directory and formats it with the value helpers. Every read goes through
 * ByteView, so a short or inconsistent structure gives nothing instead of a read past the end.
 */
#include "imaging/exif_record.hpp"

#include "text/blank.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <chrono>
#include <cstring>

namespace zv::imaging {

namespace {

using Bytes = std::span<const std::uint8_t>;
using exif::Directory;
using exif::Field;
using exif::FieldType;

// A generic display shows at most this many values: a display is for reading, and an entry may
// hold millions of them.
constexpr std::size_t kShownValues = 16;

// ---- containers -------------------------------------------------------------------------------

// Bounded big- and little-endian reads: every position and length is checked against the bytes in
// 64 bits before anything is read.
class ByteView {
public:
    explicit ByteView(Bytes bytes) noexcept : bytes_(bytes) {}

    std::uint64_t size() const noexcept { return bytes_.size(); }
    // Written as at <= size and length <= size - at, so no sum is formed that could wrap: with 10
    // bytes, has(10, 0) is true and has(8, 3) is false.
    bool has(std::uint64_t at, std::uint64_t length) const noexcept {
        return at <= bytes_.size() && length <= bytes_.size() - at;
    }
    bool tag_is(std::uint64_t at, std::string_view tag) const noexcept {
        return has(at, tag.size()) && std::memcmp(bytes_.data() + at, tag.data(), tag.size()) == 0;
    }
    // `length` bytes (0 to 8) from `at`, most significant first.
    std::optional<std::uint64_t> big(std::uint64_t at, std::uint64_t length) const noexcept {
        // A zero length reads nothing and gives 0, which the HEIF location walker relies on when a
        // field size is 0; more than 8 bytes would not fit the result.
        if (length > 8 || !has(at, length)) return std::nullopt;
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < length; ++i) value = (value << 8) | bytes_[at + i];
        return value;
    }
    // The four bytes at `at`, least significant first, as RIFF sizes are stored.
    std::optional<std::uint64_t> little32(std::uint64_t at) const noexcept {
        if (!has(at, 4)) return std::nullopt;
        std::uint64_t value = 0;
        // Walks from the last byte down: the bytes 01 02 03 04 give 0x04030201.
        for (std::uint64_t i = 4; i-- > 0;) value = (value << 8) | bytes_[at + i];
        return value;
    }
    // Every caller has checked the range with has first, so the range lies inside the span and the
    // casts to size_t lose nothing.
    Bytes slice(std::uint64_t at, std::uint64_t length) const noexcept {
        return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    }

private:
    Bytes bytes_;
};

// The prefix holds two NUL bytes, so its length is given explicitly; a plain literal would stop at
// the first NUL.
constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

// A bare TIFF file, or a RAW file built on TIFF, is itself the block, so the whole span is
// returned when it opens with either byte-order mark.
std::optional<Bytes> tiff_file(const ByteView& view) {
    const bool tiff = view.tag_is(0, std::string_view("II*\0", 4)) || view.tag_is(0, std::string_view("MM\0*", 4));
    return tiff ? std::optional(view.slice(0, view.size())) : std::nullopt;
}

// The APP1 segment that starts with "Exif\0\0", among the segments before the image data.
std::optional<Bytes> jpeg_block(const ByteView& view) {
    // Starts after the two-byte start-of-image marker that find_exif_block has already matched.
    std::uint64_t at = 2;
    while (view.has(at, 4)) {
        const auto marker = view.big(at, 2).value_or(0);
        // A byte that is not a marker here ends the search; the walk does not scan forward for the
        // next 0xFF.
        if ((marker >> 8) != 0xFF) return std::nullopt;
        const auto code = marker & 0xFF;
        if (code == 0xFF) {  // a fill byte
            at += 1;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        // Start of scan and end of image end the header segments, and nothing after them is
        // searched.
        if (code == 0xDA || code == 0xD9) return std::nullopt;
        const auto length = view.big(at + 2, 2).value_or(0);
        // The length counts its own two bytes but not the marker, so the range is checked from at
        // + 2; a length below 2 would leave the walk in place.
        if (length < 2 || !view.has(at + 2, length)) return std::nullopt;
        if (code == 0xE1 && length >= 2 + kExifPrefix.size() && view.tag_is(at + 4, kExifPrefix)) {
            // Example: an APP1 at 2 with length 1000 has its length at 4 and its prefix at 6 to
            // 11, so the block is the 992 bytes from 12.
            return view.slice(at + 4 + kExifPrefix.size(), length - 2 - kExifPrefix.size());
        }
        // Marker plus length: a segment at 2 with length 16 sends the next read to 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Bytes> png_block(const ByteView& view) {
    // Chunks start after the 8-byte PNG signature; each has a 4-byte big-endian length and a
    // 4-byte type before its data.
    std::uint64_t at = 8;
    while (view.has(at, 8)) {
        const std::uint64_t length = view.big(at, 4).value_or(0);
        // A chunk whose data runs past the bytes given ends the search.
        if (!view.has(at + 8, length)) return std::nullopt;
        if (view.tag_is(at + 4, "eXIf")) return view.slice(at + 8, length);
        // Chunks after IEND are not searched.
        if (view.tag_is(at + 4, "IEND")) return std::nullopt;
        at += 8 + length + 4;  // type, length, data, CRC
    }
    return std::nullopt;
}

std::optional<Bytes> webp_block(const ByteView& view) {
    // Chunks start after the 12-byte RIFF header (RIFF, size, WEBP); each has a four-character
    // name and a little-endian size.
    std::uint64_t at = 12;
    while (view.has(at, 8)) {
        const std::uint64_t length = view.little32(at + 4).value_or(0);
        if (!view.has(at + 8, length)) return std::nullopt;
        if (view.tag_is(at, "EXIF")) {
            // Some writers keep the JPEG's "Exif\0\0" in front of the TIFF structure.
            const std::uint64_t skip = view.tag_is(at + 8, kExifPrefix) ? kExifPrefix.size() : 0;
            // The prefix bytes can match beyond a chunk shorter than 6 bytes; min then gives an
            // empty slice instead of a wrapped length.
            return view.slice(at + 8 + skip, length - std::min(length, skip));
        }
        // Chunk data is padded to an even size: a 7-byte chunk at 12 sends the next read to 12 + 8
        // + 7 + 1 = 28.
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

// ---- HEIF -------------------------------------------------------------------------------------

// One box of the ISO base media format: its type and where its content lies.
struct Box {
    // Offsets into the whole view: the four-character type, the first byte after the header, and
    // one past the box's last byte.
    std::uint64_t type_at = 0;
    std::uint64_t content = 0;
    std::uint64_t end = 0;
};

// The box at `at`, which must end at or before `limit`.
std::optional<Box> box_at(const ByteView& view, std::uint64_t at, std::uint64_t limit) {
    // A size of 1 means a 64-bit size follows the type, making the header 16 bytes; a size of 0
    // means the box runs to `limit`.
    const auto size = view.big(at, 4);
    if (!size || !view.has(at, 8)) return std::nullopt;
    std::uint64_t header = 8;
    std::uint64_t length = *size;
    if (length == 1) {
        const auto large = view.big(at + 8, 8);
        if (!large) return std::nullopt;
        header = 16;
        length = *large;
    } else if (length == 0) {
        length = limit - at;
    }
    // A box smaller than its header or reaching past limit is rejected, so every returned box lies
    // within [at, limit] and is at least 8 bytes long.
    if (length < header || length > limit - at) return std::nullopt;
    return Box{at + 4, at + header, at + length};
}

// The first box of that type among the boxes from `at` to `end`.
std::optional<Box> find_box(const ByteView& view, std::uint64_t at, std::uint64_t end, std::string_view type) {
    // Each step moves at least 8 bytes on, so the loop ends; a malformed box stops the search
    // instead of being skipped.
    while (at < end) {
        const auto box = box_at(view, at, end);
        if (!box) return std::nullopt;
        if (view.tag_is(box->type_at, type)) return box;
        at = box->end;
    }
    return std::nullopt;
}

bool is_heif(const ByteView& view) {
    const auto ftyp = box_at(view, 0, view.size());
    if (!ftyp || !view.tag_is(ftyp->type_at, "ftyp")) return false;
    static constexpr std::array<std::string_view, 9> kBrands = {"heic", "heix", "heim", "heis", "hevc",
                                                                "hevx", "mif1", "msf1", "avif"};
    // The ftyp content is the major brand, a 4-byte minor version, then the compatible brands of 4
    // bytes each; the major brand is checked like the others.
    for (std::uint64_t at = ftyp->content; at + 4 <= ftyp->end; at += 4) {
        if (at == ftyp->content + 4) continue;  // the minor version
        if (std::ranges::any_of(kBrands, [&](std::string_view brand) { return view.tag_is(at, brand); })) return true;
    }
    return false;
}

// The item id of the "Exif" item in the item information box.
std::optional<std::uint64_t> exif_item_id(const ByteView& view, const Box& iinf) {
    const auto version = view.big(iinf.content, 1);
    if (!version) return std::nullopt;
    // iinf is a full box: version and flags take 4 bytes, then the entry count takes 2 bytes in
    // version 0 and 4 otherwise; the count is not used, and the walk runs to the box end.
    const std::uint64_t count_size = *version == 0 ? 2 : 4;
    std::uint64_t at = iinf.content + 4 + count_size;
    while (at < iinf.end) {
        const auto infe = box_at(view, at, iinf.end);
        if (!infe) return std::nullopt;
        const auto infe_version = view.big(infe->content, 1);
        // Only infe versions 2 and up carry an item type. After version and flags come the item id
        // (2 bytes in version 2, else 4), a 2-byte protection index, then the type compared with
        // "Exif".
        if (view.tag_is(infe->type_at, "infe") && infe_version && *infe_version >= 2) {
            const std::uint64_t id_size = *infe_version == 2 ? 2 : 4;
            const auto id = view.big(infe->content + 4, id_size);
            if (id && view.tag_is(infe->content + 4 + id_size + 2, "Exif")) return id;
        }
        at = infe->end;
    }
    return std::nullopt;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The first extent of an item in the item location box, when it lies in the file itself.
std::optional<Extent> item_extent(const ByteView& view, const Box& iloc, std::uint64_t item_id) {
    const auto version = view.big(iloc.content, 1);
    const auto sizes = view.big(iloc.content + 4, 2);
    if (!version || !sizes || *version > 2) return std::nullopt;
    // Field sizes come from the four nibbles after version and flags: offset, length, base offset,
    // then index size (ignored in version 0). A nibble above 8 makes the matching read fail.
    const std::uint64_t offset_size = (*sizes >> 12) & 0xF;
    const std::uint64_t length_size = (*sizes >> 8) & 0xF;
    const std::uint64_t base_size = (*sizes >> 4) & 0xF;
    const std::uint64_t index_size = *version == 0 ? 0 : *sizes & 0xF;
    const std::uint64_t id_size = *version < 2 ? 2 : 4;
    auto at = iloc.content + 6;
    const auto count = view.big(at, id_size);
    if (!count) return std::nullopt;
    at += id_size;
    // Example for version 1 with sizes 0x4400: id 2 bytes, method 2, reference 2, no base, extent
    // count 2, then extents of 8 bytes each.
    for (std::uint64_t item = 0; item < *count && at < iloc.end; ++item) {
        const auto id = view.big(at, id_size);
        at += id_size;
        std::uint64_t method = 0;
        if (*version >= 1) {
            // The construction method is the low four bits; a missing field reads as 1, so the
            // item is rejected below.
            method = view.big(at, 2).value_or(1) & 0xF;
            at += 2;
        }
        at += 2;  // data reference index
        const auto base = view.big(at, base_size);
        at += base_size;
        const auto extents = view.big(at, 2);
        at += 2;
        if (!id || !base || !extents) return std::nullopt;
        const std::uint64_t extent_size = index_size + offset_size + length_size;
        if (*id == item_id) {
            const auto offset = view.big(at + index_size, offset_size);
            const auto length = view.big(at + index_size + offset_size, length_size);
            // Only method 0, data at file offsets, is followed, and base plus offset must fit 64
            // bits.
            if (method != 0 || *extents == 0 || !offset || !length || *offset > UINT64_MAX - *base) return std::nullopt;
            return Extent{*base + *offset, *length};
        }
        // Skips the extents of an item that is not the Exif item.
        at += *extents * extent_size;
    }
    return std::nullopt;
}

// The Exif item of a HEIF file: a 4-byte offset to the TIFF header, then the block.
std::optional<Bytes> heif_block(const ByteView& view) {
    const auto meta = find_box(view, 0, view.size(), "meta");
    if (!meta) return std::nullopt;
    const std::uint64_t children = meta->content + 4;  // a full box: version and flags first
    const auto iinf = find_box(view, children, meta->end, "iinf");
    const auto iloc = find_box(view, children, meta->end, "iloc");
    if (!iinf || !iloc) return std::nullopt;
    const auto id = exif_item_id(view, *iinf);
    if (!id) return std::nullopt;
    const auto extent = item_extent(view, *iloc, *id);
    if (!extent || extent->offset > view.size()) return std::nullopt;
    // An extent length of 0 means the item runs to the end of the file, as far as the bytes given
    // reach.
    const std::uint64_t length = extent->length == 0 ? view.size() - extent->offset : extent->length;
    if (!view.has(extent->offset, length) || length < 4) return std::nullopt;
    const std::uint64_t header = view.big(extent->offset, 4).value_or(0);
    // The first 4 bytes give the distance from there to the TIFF header: a 100-byte item with 6
    // there gives the 90 bytes from offset + 10.
    if (header > length - 4) return std::nullopt;
    return view.slice(extent->offset + 4 + header, length - 4 - header);
}

// ---- values -----------------------------------------------------------------------------------

// The shortest decimal text that reads back as the same number, never with an exponent.
std::string decimal(double value) {
    std::array<char, 400> buffer{};
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // and fixed keeps 0.00001 free of an exponent.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), written.ptr);
}

std::string ratio(std::int64_t numerator, std::int64_t denominator) {
    // The quotient is taken in double; the callers reject a zero denominator before calling.
    return decimal(static_cast<double>(numerator) / static_cast<double>(denominator));
}

// Tries each typed accessor in turn and shows the first that gives a value; rationals keep their
// fraction form, so 28/10 stays "28/10".
std::string generic_value(const Field& field, std::size_t i) {
    if (const auto value = field.unsigned_value(i)) return std::to_string(*value);
    if (const auto value = field.signed_value(i)) return std::to_string(*value);
    if (const auto value = field.rational(i)) {
        return std::to_string(value->numerator) + "/" + std::to_string(value->denominator);
    }
    if (const auto value = field.signed_rational(i)) {
        return std::to_string(value->numerator) + "/" + std::to_string(value->denominator);
    }
    if (const auto value = field.float_value(i)) return decimal(*value);
    if (const auto value = field.double_value(i)) return decimal(*value);
    return std::to_string(field.data()[i]);  // UNDEFINED: the bytes as numbers
}

// The values joined by ", ", each shown by `show` (which may decline with nothing, and the generic
// display stands in).
template <class Show>
std::string joined_values(const Field& field, Show show) {
    // An ASCII entry shows only its first string, whatever its count.
    if (field.type() == FieldType::ascii) {
        const auto strings = field.ascii_strings();
        return strings.empty() ? std::string() : text::lossy_utf8(strings.front());
    }
    std::string joined;
    // An entry of 20 SHORTs shows its first 16 values.
    const std::size_t shown = std::min<std::size_t>(field.count(), kShownValues);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) joined += ", ";
        joined += show(field, i).value_or(generic_value(field, i));
    }
    return joined;
}

// Always declines, so joined_values shows every value the generic way.
std::optional<std::string> no_special_display(const Field& /*field*/, std::size_t /*i*/) { return std::nullopt; }

// n / d of an unsigned or signed rational; nothing for another type or a zero denominator.
std::optional<std::string> quotient(const Field& field, std::size_t i) {
    if (const auto value = field.rational(i); value && value->denominator != 0) {
        return ratio(value->numerator, value->denominator);
    }
    if (const auto value = field.signed_rational(i); value && value->denominator != 0) {
        return ratio(value->numerator, value->denominator);
    }
    return std::nullopt;
}

// An exposure is shown as photographers write it: 1/250 for a fraction of a second.
std::optional<std::string> exposure_value(const Field& field) {
    const auto value = field.rational(0);
    if (!value || value->numerator == 0 || value->denominator == 0) return std::nullopt;
    // 1/250 gives "1/250", 10/2500 also gives "1/250" since 2500/10 is 250, and 2/5 gives "1/2.5".
    if (value->numerator < value->denominator) return "1/" + ratio(value->denominator, value->numerator);
    // 2/1 gives "2" and 5/2 gives "2.5".
    return ratio(value->numerator, value->denominator);
}

std::optional<std::string> exposure_text(const Field* field) {
    if (field == nullptr || field->count() == 0) return std::nullopt;
    const auto shown = exposure_value(*field);
    // A zero part or a type that is not RATIONAL falls back to the generic values, as in "0/1 s".
    return (shown ? *shown : joined_values(*field, no_special_display)) + " s";
}

std::optional<std::string> quotients_text(const Field* field, std::string_view before, std::string_view after) {
    if (field == nullptr || field->count() == 0) return std::nullopt;
    // FNumber 28/10 with before "f/" gives "f/2.8"; several values are joined with ", " between
    // the two texts.
    return std::string(before) + joined_values(*field, quotient) + std::string(after);
}

// The first value of a BYTE, SHORT or LONG entry.
std::optional<std::uint32_t> whole_number(const Field* field) {
    if (field == nullptr) return std::nullopt;
    const FieldType type = field->type();
    // Any other type, RATIONAL included, gives nothing even when it holds a whole number.
    if (type != FieldType::byte && type != FieldType::short_ && type != FieldType::long_) return std::nullopt;
    return field->unsigned_value(0);
}

std::optional<std::uint32_t> sub_or_primary(const exif::ExifBlock& block, std::uint16_t exif_tag,
                                            std::uint16_t primary_tag) {
    // The EXIF directory's pixel dimension takes precedence; the primary image size is used only
    // when that is absent or not a whole-number type.
    if (const auto value = whole_number(block.find(Directory::exif, exif_tag))) return value;
    return whole_number(block.find(Directory::primary, primary_tag));
}

// DateTimeOriginal, else DateTime; an original time in another layout is not replaced by DateTime.
std::optional<std::string> capture_time(const exif::ExifBlock& block) {
    auto original = exif_field_text(block.find(Directory::exif, kTagDateTimeOriginal));
    if (!original) original = exif_field_text(block.find(Directory::primary, kTagDateTime));
    return original ? rewrite_capture_time(*original) : std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits unchecked; it is called only after the layout check, so every character is a digit
// and "2024" gives 2024.
int number_at(std::string_view text, std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

// TIFF is tried first. Once leading bytes name a container, only that container's walker runs, so
// a JPEG without an EXIF segment gives nothing.
std::optional<Bytes> find_exif_block(Bytes file_start) {
    const ByteView view(file_start);
    if (auto tiff = tiff_file(view)) return tiff;
    if (view.tag_is(0, "\xFF\xD8")) return jpeg_block(view);
    if (view.tag_is(0, "\x89PNG\r\n\x1A\n")) return png_block(view);
    if (view.tag_is(0, "RIFF") && view.tag_is(8, "WEBP")) return webp_block(view);
    if (is_heif(view)) return heif_block(view);
    return std::nullopt;
}

std::expected<exif::ExifBlock, std::string> read_exif_block(Bytes file_start) {
    const auto block = find_exif_block(file_start);
    // A missing block gets this fixed text; a parse failure keeps ExifBlock::read's own message.
    if (!block) return std::unexpected(std::string("bloc EXIF absent"));
    return exif::ExifBlock::read(*block);
}

std::optional<std::string> exif_field_text(const Field* field) {
    if (field == nullptr) return std::nullopt;
    const auto strings = field->ascii_strings();
    if (strings.empty()) return std::nullopt;
    const std::string text = text::lossy_utf8(strings.front());
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> rewrite_capture_time(std::string_view exif_time) {
    static constexpr std::string_view kLayout = "dddd:dd:dd dd:dd:dd";
    // The length and every position must match: "2024:6:15 14:03:27" fails on length.
    if (exif_time.size() != kLayout.size()) return std::nullopt;
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        const bool fits = kLayout[i] == 'd' ? is_digit(exif_time[i]) : exif_time[i] == kLayout[i];
        if (!fits) return std::nullopt;
    }
    // "2024:02:30 10:00:00" passes the layout, but date.ok() rejects it; 2024:02:29 passes, a leap
    // day. Hour 24, or a minute or second of 60, is rejected.
    const std::chrono::year_month_day date{std::chrono::year{number_at(exif_time, 0, 4)},
                                           std::chrono::month{static_cast<unsigned>(number_at(exif_time, 5, 2))},
                                           std::chrono::day{static_cast<unsigned>(number_at(exif_time, 8, 2))}};
    if (!date.ok() || number_at(exif_time, 11, 2) > 23 || number_at(exif_time, 14, 2) > 59 ||
        number_at(exif_time, 17, 2) > 59) {
        return std::nullopt;
    }
    std::string rewritten(exif_time);
    // Only the two date separators change; the time keeps its colons.
    rewritten[4] = '-';
    rewritten[7] = '-';
    return rewritten;
}

MediaExif parse_media_exif(Bytes file_start) {
    const auto block = read_exif_block(file_start);
    // A block that cannot be found or read gives a record with every field absent.
    if (!block) return {};
    MediaExif record{
        .camera_make = exif_field_text(block->find(Directory::primary, kTagMake)),
        .camera_model = exif_field_text(block->find(Directory::primary, kTagModel)),
        .lens = exif_field_text(block->find(Directory::exif, kTagLensModel)),
        .captured_at = capture_time(*block),
        .width = sub_or_primary(*block, kTagPixelXDimension, kTagImageWidth),
        .height = sub_or_primary(*block, kTagPixelYDimension, kTagImageLength),
        .iso = whole_number(block->find(Directory::exif, kTagIso)),
        .exposure = exposure_text(block->find(Directory::exif, kTagExposureTime)),
        .aperture = quotients_text(block->find(Directory::exif, kTagFNumber), "f/", ""),
        .focal_length = quotients_text(block->find(Directory::exif, kTagFocalLength), "", " mm"),
    };
    const auto orientation = whole_number(block->find(Directory::primary, exif::kTagOrientation));
    // Orientations 5 to 8 turn the picture a quarter turn: stored 6000 by 4000 with orientation 6
    // gives width 4000 and height 6000. A lone width moves to height.
    if (orientation && *orientation >= 5 && *orientation <= 8) std::swap(record.width, record.height);
    return record;
}

}  // namespace zv::imaging
