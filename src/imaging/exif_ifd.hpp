#pragma once

// Our reader of EXIF blocks: the TIFF structure (byte order, image file directories, entries) that
// a JPEG carries in its APP1 segment, a PNG in its eXIf chunk, and a TIFF file is made of. It reads
// the primary image's directory and the EXIF, GPS and interoperability directories hanging from it.
//
// Every offset and length comes from untrusted bytes: all arithmetic on them is done in 64 bits and
// checked against the block before anything is read, every directory is read at most once (a
// pointer back to a directory already read is ignored, so no cycle can loop), and an entry count is
// at most 65,535 by its 16-bit form. The block's header and the primary directory must be sound,
// or the block is refused; a damaged sub-directory or entry is left out and the rest stays readable.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::imaging::exif {

enum class ByteOrder : std::uint8_t { little_endian, big_endian };

// The value types of an entry, by their numbers in the TIFF structure.
enum class FieldType : std::uint16_t {
    byte = 1,
    ascii = 2,
    short_ = 3,
    long_ = 4,
    rational = 5,
    sbyte = 6,
    undefined = 7,
    sshort = 8,
    slong = 9,
    srational = 10,
    float_ = 11,
    double_ = 12,
    ifd = 13,
};

// Size in bytes of one value of the type; 0 for a number that names no type.
std::size_t type_size(std::uint16_t type) noexcept;

enum class Directory : std::uint8_t { primary, exif, gps, interoperability };

inline constexpr std::uint16_t kTagOrientation = 0x0112;
inline constexpr std::uint16_t kTagExifPointer = 0x8769;
inline constexpr std::uint16_t kTagGpsPointer = 0x8825;
inline constexpr std::uint16_t kTagInteroperabilityPointer = 0xA005;

struct UnsignedRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
};

struct SignedRational {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

// One entry of a directory. Its data lies wholly inside the block (checked when the block was read)
// and is borrowed from the bytes given to ExifBlock::read.
class Field {
public:
    Field(std::uint16_t tag, FieldType type, std::uint32_t count, std::span<const std::uint8_t> data,
          ByteOrder order) noexcept
        : tag_(tag), type_(type), count_(count), data_(data), order_(order) {}

    std::uint16_t tag() const noexcept { return tag_; }
    FieldType type() const noexcept { return type_; }
    // The number of values (of bytes, for ASCII and UNDEFINED).
    std::uint32_t count() const noexcept { return count_; }
    std::span<const std::uint8_t> data() const noexcept { return data_; }

    // The i-th value of a BYTE, SHORT, LONG or IFD entry; nothing for another type or past the end.
    std::optional<std::uint32_t> unsigned_value(std::size_t i = 0) const noexcept;
    // The i-th value of an SBYTE, SSHORT or SLONG entry.
    std::optional<std::int32_t> signed_value(std::size_t i = 0) const noexcept;
    std::optional<UnsignedRational> rational(std::size_t i = 0) const noexcept;
    std::optional<SignedRational> signed_rational(std::size_t i = 0) const noexcept;
    std::optional<float> float_value(std::size_t i = 0) const noexcept;
    std::optional<double> double_value(std::size_t i = 0) const noexcept;
    // The byte strings of an ASCII entry, split at each NUL (bytes after the last NUL form a last
    // string when there are any); empty for another type. The bytes are kept as they are, valid
    // UTF-8 or not.
    std::vector<std::string> ascii_strings() const;

private:
    std::uint16_t read16(std::size_t at) const noexcept;
    std::uint32_t read32(std::size_t at) const noexcept;

    std::uint16_t tag_;
    FieldType type_;
    std::uint32_t count_;
    std::span<const std::uint8_t> data_;
    ByteOrder order_;
};

// The directories of one EXIF block. It borrows the bytes it was read from, which must outlive it.
class ExifBlock {
public:
    // Reads the TIFF structure that starts at the first byte (for a JPEG: after "Exif\0\0"). Fails
    // with a French text when the header or the primary directory is not sound.
    static std::expected<ExifBlock, std::string> read(std::span<const std::uint8_t> tiff);

    ByteOrder byte_order() const noexcept { return order_; }
    // The first entry of that tag in the directory, or nothing.
    const Field* find(Directory directory, std::uint16_t tag) const noexcept;
    const std::vector<Field>& fields(Directory directory) const noexcept;

private:
    explicit ExifBlock(ByteOrder order) noexcept : order_(order) {}

    ByteOrder order_;
    std::array<std::vector<Field>, 4> directories_;

    friend class BlockReader;
};

// The orientation value (Orientation, tag 0x0112, of the primary directory) as a whole number, when
// the entry is a BYTE, SHORT or LONG holding a value.
std::optional<std::uint32_t> orientation_value(const ExifBlock& block) noexcept;

}  // namespace zv::imaging::exif
