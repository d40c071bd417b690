#include "json/value.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace zv::json {

namespace {

void append_code_point_escape(std::string& out, unsigned code_point) {
    std::array<char, 12> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "\\u{%x}", code_point);
    out += buffer.data();
}

// U+0080 to U+009F, written in UTF-8 as 0xC2 and a second byte of the same value.
bool starts_c1_control(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// A string as a reading error quotes it: between double quotes, with quotes, backslashes
// and control characters (C0, delete and C1) escaped.
std::string quote_for_message(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (starts_c1_control(text, at)) {
            ++at;
            append_code_point_escape(out, static_cast<unsigned char>(text[at]));
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                // Other C0 bytes and delete get the brace form; every remaining byte, including
                // UTF-8 outside C1, is copied unchanged.
                if (byte < 0x20 || byte == 0x7F) {
                    append_code_point_escape(out, byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe_float(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // The shortest round-trip digits, then written out in fixed notation with zeros, so that
    // 1e300 shows a one and 300 zeros rather than the binary value's exact expansion.
    std::array<char, 32> buffer{};
    // With no precision given, `to_chars` writes the shortest digits that read back to the same
    // double, so the buffer of 32 is ample.
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t exponent_mark = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, exponent_mark);
    int exponent = 0;
    // The sign after the `e` is stepped over because `from_chars` does not accept a leading plus;
    // "1e+300" yields exponent 300.
    std::from_chars(scientific.data() + exponent_mark + 1 + (scientific[exponent_mark + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    std::string text;
    if (mantissa.front() == '-') {
        text += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    // 0.1 arrives as "1e-01": exponent -1 puts no zeros after "0." and gives "0.1"; 0.001 gets two
    // zeros.
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
        return text;
    }
    const auto integer_length = static_cast<std::size_t>(exponent) + 1;
    // 1e300 has digits "1" and an integer length of 301, so it is padded with 300 zeros and ".0";
    // 1234.5 arrives as "1.2345e+03" and splits after four digits into "1234.5".
    if (digits.size() <= integer_length) {
        text += digits;
        text.append(integer_length - digits.size(), '0');
        text += ".0";
    } else {
        text += digits.substr(0, integer_length);
        text += '.';
        text += digits.substr(integer_length);
    }
    return text;
}

std::string describe_value(const Value& value) {
    switch (value.type()) {
        case Value::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Value::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Value::value_t::number_float: return "floating point `" + describe_float(value.get<double>()) + "`";
        case Value::value_t::string: return "string " + quote_for_message(value.get_ref<const std::string&>());
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        case Value::value_t::binary: return "byte array";
        // A discarded value is named the same way as null.
        case Value::value_t::null:
        case Value::value_t::discarded: break;
    }
    return "null";
}

}  // namespace zv::json
