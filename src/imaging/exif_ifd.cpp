/*
 * Parses a TIFF-structured EXIF block. ExifBlock::read checks the byte-order mark and the value
 * 42, then has a BlockReader read the primary directory. The reader then follows pointer tags to
 * the EXIF, GPS and interoperability directories, in that order. Each entry becomes a Field whose
 * data span borrows from the input bytes, so the bytes must outlive the block. Field's accessors
 * decode values on demand in the block's byte order, after checking the type and index. A set of
 * visited offsets keeps any directory from being read twice.
 */
#include "imaging/exif_ifd.hpp"

#include <bit>
#include <set>
#include <utility>

namespace zv::imaging::exif {

namespace {

// An entry is a 2-byte tag, 2-byte type, 4-byte count and 4 bytes of value or offset.
constexpr std::uint64_t kEntryBytes = 12;

// Does no bounds check; callers must already know that at + 1 lies inside the span.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::uint64_t at, ByteOrder order) noexcept {
    const auto a = static_cast<std::uint16_t>(bytes[at]);
    const auto b = static_cast<std::uint16_t>(bytes[at + 1]);
    return order == ByteOrder::little_endian ? static_cast<std::uint16_t>(a | (b << 8))
                                             : static_cast<std::uint16_t>((a << 8) | b);
}

// Example bytes 01 02 03 04: little endian reads 0x0201 and 0x0403, giving 0x04030201; big endian
// gives 0x01020304.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t at, ByteOrder order) noexcept {
    const std::uint32_t high = read_u16(bytes, at, order);
    const std::uint32_t low = read_u16(bytes, at + 2, order);
    return order == ByteOrder::little_endian ? (low << 16) | high : (high << 16) | low;
}

// The enum values 0 to 3 index directories_ directly.
std::size_t index_of(Directory directory) noexcept { return static_cast<std::size_t>(directory); }

}  // namespace

// A type number outside the enum falls past the switch and gets 0, which read_entry uses to drop
// the entry.
std::size_t type_size(std::uint16_t type) noexcept {
    switch (static_cast<FieldType>(type)) {
        case FieldType::byte:
        case FieldType::ascii:
        case FieldType::sbyte:
        case FieldType::undefined: return 1;
        case FieldType::short_:
        case FieldType::sshort: return 2;
        case FieldType::long_:
        case FieldType::slong:
        case FieldType::float_:
        case FieldType::ifd: return 4;
        case FieldType::rational:
        case FieldType::srational:
        case FieldType::double_: return 8;
    }
    return 0;
}

// ---- values -----------------------------------------------------------------------------------

std::uint16_t Field::read16(std::size_t at) const noexcept { return read_u16(data_, at, order_); }
std::uint32_t Field::read32(std::size_t at) const noexcept { return read_u32(data_, at, order_); }

// Checking i against count_ keeps reads inside data_, which holds count_ values. For a SHORT with
// count 2, i = 1 reads bytes 2 and 3.
std::optional<std::uint32_t> Field::unsigned_value(std::size_t i) const noexcept {
    if (i >= count_) {
        return std::nullopt;
    }
    switch (type_) {
        case FieldType::byte: return data_[i];
        case FieldType::short_: return read16(i * 2);
        case FieldType::long_:
        case FieldType::ifd: return read32(i * 4);
        default: return std::nullopt;
    }
}

std::optional<std::int32_t> Field::signed_value(std::size_t i) const noexcept {
    if (i >= count_) {
        return std::nullopt;
    }
    switch (type_) {
        // The casts to narrower signed types make the value sign-extend on return, so byte 0xFF
        // gives -1.
        case FieldType::sbyte: return static_cast<std::int8_t>(data_[i]);
        case FieldType::sshort: return static_cast<std::int16_t>(read16(i * 2));
        case FieldType::slong: return static_cast<std::int32_t>(read32(i * 4));
        default: return std::nullopt;
    }
}

std::optional<UnsignedRational> Field::rational(std::size_t i) const noexcept {
    if (type_ != FieldType::rational || i >= count_) {
        return std::nullopt;
    }
    // A denominator of zero is returned as is.
    return UnsignedRational{read32(i * 8), read32(i * 8 + 4)};
}

std::optional<SignedRational> Field::signed_rational(std::size_t i) const noexcept {
    if (type_ != FieldType::srational || i >= count_) {
        return std::nullopt;
    }
    return SignedRational{static_cast<std::int32_t>(read32(i * 8)), static_cast<std::int32_t>(read32(i * 8 + 4))};
}

std::optional<float> Field::float_value(std::size_t i) const noexcept {
    if (type_ != FieldType::float_ || i >= count_) {
        return std::nullopt;
    }
    return std::bit_cast<float>(read32(i * 4));
}

std::optional<double> Field::double_value(std::size_t i) const noexcept {
    if (type_ != FieldType::double_ || i >= count_) {
        return std::nullopt;
    }
    // Each 32-bit half is read in block order; in little endian the first half is the low one.
    const std::uint64_t first = read32(i * 8);
    const std::uint64_t second = read32(i * 8 + 4);
    const std::uint64_t bits = order_ == ByteOrder::little_endian ? (second << 32) | first : (first << 32) | second;
    return std::bit_cast<double>(bits);
}

// Consecutive NULs yield empty strings: bytes "AB\0\0C" give "AB", "", "C".
std::vector<std::string> Field::ascii_strings() const {
    std::vector<std::string> strings;
    if (type_ != FieldType::ascii) {
        return strings;
    }
    std::string current;
    for (const std::uint8_t byte : data_) {
        if (byte == 0) {
            strings.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    if (!current.empty()) {
        strings.push_back(std::move(current));
    }
    return strings;
}

// ---- directories ------------------------------------------------------------------------------

class BlockReader {
public:
    BlockReader(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), block_(order) {}

    // Reads the directory at `offset` into its slot. False when it does not lie wholly inside the
    // block or was read already.
    bool read_directory(Directory directory, std::uint64_t offset) {
        // The first 8 bytes are the header, so no directory can start there. The offset is marked
        // visited before the size check, so an offset refused later is still never retried.
        const std::uint64_t size = bytes_.size();
        if (offset < 8 || offset + 2 > size || !visited_.insert(offset).second) {
            return false;
        }
        const std::uint64_t entries = read_u16(bytes_, offset, block_.order_);
        // An entry count is at most 65,535, so the sum stays near 786,000 past the offset and
        // cannot overflow 64 bits.
        if (offset + 2 + entries * kEntryBytes > size) {
            return false;
        }
        auto& fields = block_.directories_[index_of(directory)];
        fields.reserve(static_cast<std::size_t>(entries));
        for (std::uint64_t i = 0; i < entries; ++i) {
            // Damaged entries are skipped, so a directory may hold fewer fields than its count.
            if (auto field = read_entry(offset + 2 + i * kEntryBytes)) {
                fields.push_back(*field);
            }
        }
        return true;
    }

    // Follows a pointer entry of `from` to the directory it names; a pointer that is missing or
    // leads nowhere sound leaves that directory empty.
    void follow(Directory from, std::uint16_t pointer_tag, Directory to) {
        const Field* pointer = block_.find(from, pointer_tag);
        if (pointer == nullptr) {
            return;
        }
        // Only a BYTE, SHORT, LONG or IFD pointer holding a value is followed. A failed
        // read_directory is ignored and leaves that directory empty.
        if (const auto offset = pointer->unsigned_value()) {
            read_directory(to, *offset);
        }
    }

    // Moves the block out; call it once, after all reads.
    ExifBlock take() { return std::move(block_); }

private:
    // An entry whose type is unknown or whose data does not lie inside the block is left out.
    std::optional<Field> read_entry(std::uint64_t at) const {
        const ByteOrder order = block_.order_;
        const std::uint16_t tag = read_u16(bytes_, at, order);
        const std::uint16_t type = read_u16(bytes_, at + 2, order);
        const std::uint32_t count = read_u32(bytes_, at + 4, order);
        const std::uint64_t value_size = type_size(type);
        if (value_size == 0) {
            return std::nullopt;
        }
        const std::uint64_t length = value_size * count;
        // Values of 4 bytes or less sit in the entry's last 4 bytes; otherwise those bytes are an
        // offset. Three SHORTs (6 bytes) use an offset. Length is at most 8 × (2^32 − 1) and
        // data_at under 2^32, so the sum cannot overflow.
        const std::uint64_t data_at = length <= 4 ? at + 8 : read_u32(bytes_, at + 8, order);
        if (data_at + length > bytes_.size()) {
            return std::nullopt;
        }
        const auto data = bytes_.subspan(static_cast<std::size_t>(data_at), static_cast<std::size_t>(length));
        return Field(tag, static_cast<FieldType>(type), count, data, order);
    }

    std::span<const std::uint8_t> bytes_;
    ExifBlock block_;
    std::set<std::uint64_t> visited_;
};

// The header is 2 bytes of byte order, the value 42, and the 4-byte offset of the primary
// directory.
std::expected<ExifBlock, std::string> ExifBlock::read(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) {
        return std::unexpected("bloc EXIF tronqué");
    }
    ByteOrder order{};
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        order = ByteOrder::little_endian;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        order = ByteOrder::big_endian;
    } else {
        return std::unexpected("ordre des octets EXIF inconnu");
    }
    if (read_u16(tiff, 2, order) != 42) {
        return std::unexpected("en-tête EXIF invalide");
    }
    BlockReader reader(tiff, order);
    if (!reader.read_directory(Directory::primary, read_u32(tiff, 4, order))) {
        return std::unexpected("répertoire EXIF principal hors du bloc");
    }
    // Order matters: the interoperability pointer lives in the EXIF directory, so that directory
    // must be read first. If it is absent, interoperability stays empty.
    reader.follow(Directory::primary, kTagExifPointer, Directory::exif);
    reader.follow(Directory::primary, kTagGpsPointer, Directory::gps);
    reader.follow(Directory::exif, kTagInteroperabilityPointer, Directory::interoperability);
    return reader.take();
}

// A linear scan that returns the first entry with the tag.
const Field* ExifBlock::find(Directory directory, std::uint16_t tag) const noexcept {
    for (const Field& field : directories_[index_of(directory)]) {
        if (field.tag() == tag) {
            return &field;
        }
    }
    return nullptr;
}

const std::vector<Field>& ExifBlock::fields(Directory directory) const noexcept {
    return directories_[index_of(directory)];
}

std::optional<std::uint32_t> orientation_value(const ExifBlock& block) noexcept {
    const Field* field = block.find(Directory::primary, kTagOrientation);
    return field != nullptr ? field->unsigned_value() : std::nullopt;
}

}  // namespace zv::imaging::exif
