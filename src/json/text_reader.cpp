/*
 * Reads JSON text for the codecs. Scalars come out whole as values, while arrays and objects are
 * walked step by step: open, then next_element, or next_key and expect_colon, for each member,
 * then close_array or close_object, in that order. index_ is the shared cursor, and depth_ with
 * the awaiting_first_ stack (one entry per open container) tracks nesting and whether a comma is
 * due. Each fault carries a byte offset that position and locate turn into a line and column.
 * read_any and skip_value instead walk one whole value with their own explicit stack.
 */
#include "json/text_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "json/escapes.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

namespace zv::json {

namespace {

// Only the four RFC 8259 whitespace bytes count as blanks; any other byte, a form feed for one,
// ends the skipping.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain string byte: printable ASCII other than the quote and the backslash.
constexpr bool is_plain_string_byte(char c) {
    // Bytes from 0x80 up are left to UTF-8 decoding and bytes below 0x20 to the control-character
    // fault, so a run of plain bytes can be copied at once.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// Whether a decimal number that the library could not represent is too large (rather than
// too small, which reads as zero): the power of ten of its first significant digit, with the
// exponent, decides.
bool is_too_large(std::string_view number) {
    // The sign does not change the magnitude, so it is dropped.
    if (number.front() == '-') {
        number.remove_prefix(1);
    }
    // With no exponent, find_first_of gives npos, and substr then keeps the whole number as the
    // mantissa.
    const std::size_t exponent_mark = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exponent_mark);
    const std::size_t point = mantissa.find('.');
    const std::string_view integer_part = mantissa.substr(0, point);
    const std::string_view fraction_part =
        point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    long long first_power = 0;
    if (const auto nonzero = integer_part.find_first_not_of('0'); nonzero != std::string_view::npos) {
        // The first significant digit of the integer part sits at the part's length minus its
        // offset minus one: in "00120" the '1' is at offset 2 of 5, which gives power 2.
        first_power = static_cast<long long>(integer_part.size() - nonzero) - 1;
    } else if (const auto fraction_nonzero = fraction_part.find_first_not_of('0');
               fraction_nonzero != std::string_view::npos) {
        // Otherwise the digit lies in the fraction: in "0.005" the '5' is at offset 2, which gives
        // power -3.
        first_power = -static_cast<long long>(fraction_nonzero) - 1;
    } else {
        // When every digit is zero, the number is zero and never too large.
        return false;
    }
    long long exponent = 0;
    if (exponent_mark != std::string_view::npos) {
        std::string_view digits = number.substr(exponent_mark + 1);
        const bool negative = digits.front() == '-';
        if (digits.front() == '+' || digits.front() == '-') {
            digits.remove_prefix(1);
        }
        for (const char digit : digits) {
            // The exponent is capped at a billion, so a long run of exponent digits cannot
            // overflow while the sum below keeps its sign.
            exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000LL);
        }
        exponent = negative ? -exponent : exponent;
    }
    // For "1e400" the sum is 0 + 400 > 0, so the number is too large; for "0.0001e-400" it is -4 -
    // 400, so the number is too small.
    return first_power + exponent > 0;
}

}  // namespace

// The requested limit is capped at max_depth, so a caller cannot allow more nesting than that.
TextReader::TextReader(std::string_view text, std::size_t depth_limit)
    : text_(text), depth_limit_(std::min(depth_limit, max_depth)) {}

std::optional<char> TextReader::peek() const {
    if (index_ < text_.size()) {
        return text_[index_];
    }
    return std::nullopt;
}

void TextReader::skip_blanks() {
    while (index_ < text_.size() && is_blank(text_[index_])) {
        ++index_;
    }
}

// index_ is left on the next token itself, with the blanks before it taken.
std::optional<char> TextReader::peek_token() {
    skip_blanks();
    return peek();
}

// The offset is index_, the byte just after what was last taken.
std::unexpected<Fault> TextReader::fault_here(std::string message, FaultKind kind) const {
    return std::unexpected(Fault{std::move(message), index_, kind});
}

// A fault at the byte about to be read: the position counts that byte.
std::unexpected<Fault> TextReader::fault_at_peek(std::string message, FaultKind kind) const {
    // index_ + 1 makes the column count the byte that is about to be read; the min keeps the
    // offset inside the text when index_ is at its end.
    return std::unexpected(Fault{std::move(message), std::min(index_ + 1, text_.size()), kind});
}

TextPosition TextReader::position(const Fault& fault, std::string_view text) {
    // An offset past the end is treated as the end of the text.
    const std::size_t offset = std::min(fault.offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const auto lines = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_feed = before.rfind('\n');
    const std::size_t column = last_feed == std::string_view::npos ? offset : offset - last_feed - 1;
    return {lines + 1, column};
}

std::string TextReader::locate(const Fault& fault, std::string_view text) {
    const TextPosition place = position(fault, text);
    return fault.message + " at line " + std::to_string(place.line) + " column " + std::to_string(place.column);
}

// Brackets are not taken: '[' or '{' gives an empty array or object with index_ still on the
// bracket, so a fault raised next is placed there.
TextResult<Value> TextReader::read_scalar() {
    const auto next = peek_token();
    if (!next) {
        return fault_at_peek("EOF while parsing a value");
    }
    switch (*next) {
        case 'n':
            // The first letter is taken and read_ident checks the rest, so "nul" at the end gives
            // an EOF fault and "nulx" gives `expected ident`.
            ++index_;
            ZV_TRY(read_ident("ull"));
            return Value(nullptr);
        case 't':
            ++index_;
            ZV_TRY(read_ident("rue"));
            return Value(true);
        case 'f':
            ++index_;
            ZV_TRY(read_ident("alse"));
            return Value(false);
        case '"': {
            ++index_;
            auto text = ZV_TRY(read_string_body());
            return Value(std::move(text));
        }
        case '[': return Value::array();
        case '{': return Value::object();
        default:
            if (*next == '-' || is_digit(*next)) {
                return read_number();
            }
            // Any other byte, a stray ']' or a '+' for example, cannot start a value.
            return fault_at_peek("expected value");
    }
}

// Each byte is taken before it is compared, so the fault's offset lies just past the first byte
// that differs.
TextResult<void> TextReader::read_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (index_ >= text_.size()) {
            return fault_here("EOF while parsing a value");
        }
        if (text_[index_++] != expected) {
            return fault_here("expected ident");
        }
    }
    return {};
}

// Takes a run of digits; false when there was none.
bool TextReader::skip_digits() {
    const std::size_t start = index_;
    while (index_ < text_.size() && is_digit(text_[index_])) {
        ++index_;
    }
    return index_ > start;
}

// Takes the bytes of an RFC 8259 number; true when it is whole (no fraction, no exponent).
TextResult<bool> TextReader::scan_number() {
    // A minus sign is optional; a plus sign is not accepted.
    if (peek() == '-') {
        ++index_;
    }
    const auto next = peek();
    if (!next || !is_digit(*next)) {
        return fault_at_peek("invalid number");
    }
    if (*next == '0') {
        ++index_;  // a leading zero stands alone
        // "01" is refused, while "0.5" and "0e1" go on.
        if (const auto after = peek(); after && is_digit(*after)) {
            return fault_at_peek("invalid number");
        }
    } else {
        skip_digits();
    }
    bool whole = true;
    if (peek() == '.') {
        whole = false;
        ++index_;
        // A point needs at least one digit after it, so "1." is refused.
        if (!skip_digits()) {
            return fault_at_peek("invalid number");
        }
    }
    if (peek() == 'e' || peek() == 'E') {
        whole = false;
        ++index_;
        // The exponent sign is optional but its digits are not: "1e" and "1e+" are both refused.
        if (peek() == '+' || peek() == '-') {
            ++index_;
        }
        if (!skip_digits()) {
            return fault_at_peek("invalid number");
        }
    }
    // Only the form is checked here; read_number does the converting.
    return whole;
}

namespace {

// A whole number as u64, or i64 when negative, while it fits.
std::optional<Value> whole_number(std::string_view number) {
    const bool negative = number.starts_with('-');
    const std::string_view digits = number.substr(negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    // A magnitude above 2^64-1 makes from_chars fail, and nothing is returned, so the caller falls
    // back to a double.
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (parsed.ec != std::errc{}) {
        return std::nullopt;
    }
    // 2^63 is the magnitude of the smallest i64, one more than the largest i64.
    constexpr auto smallest_magnitude = std::uint64_t{1} << 63;
    if (!negative) {
        return Value(magnitude);
    }
    // Below 2^63 the negation fits: "-5" gives -5, and "-0" gives the i64 zero.
    if (magnitude < smallest_magnitude) {
        return Value(-static_cast<std::int64_t>(magnitude));
    }
    // Exactly 2^63 ("-9223372036854775808") cannot be negated within i64, so the minimum is given
    // directly.
    if (magnitude == smallest_magnitude) {
        return Value(std::numeric_limits<std::int64_t>::min());
    }
    // A negative whole number beyond 2^63 is read as a double instead.
    return std::nullopt;
}

}  // namespace

// RFC 8259 numbers. A whole number is kept as u64 (or i64 when negative) while it fits;
// beyond that, or with a fraction or exponent, it is a double.
TextResult<Value> TextReader::read_number() {
    const std::size_t start = index_;
    auto whole = ZV_TRY(scan_number());
    // The view covers exactly the bytes scan_number took, sign included.
    const std::string_view number = text_.substr(start, index_ - start);
    if (whole) {
        if (auto value = whole_number(number)) {
            return std::move(*value);
        }
    }
    double real = 0.0;
    // Whole numbers too large for 64 bits also reach this point: "18446744073709551616" becomes a
    // double near 1.8e19.
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), real);
    // Out of range covers both overflow and underflow. is_too_large tells them apart, and an
    // underflow reads as zero with its sign kept, so "-1e-400" gives -0.0.
    if (parsed.ec == std::errc::result_out_of_range) {
        if (is_too_large(number)) {
            // The fault's offset lies just after the number.
            return fault_here("number out of range", FaultKind::number_out_of_range);
        }
        real = number.starts_with('-') ? -0.0 : 0.0;
    } else if (parsed.ec != std::errc{} || !std::isfinite(real)) {
        return fault_here("number out of range", FaultKind::number_out_of_range);
    }
    return Value(real);
}

// The body of a string whose opening quote was taken, up to and with its closing quote.
TextResult<std::string> TextReader::read_string_body() {
    // Plain bytes are copied in runs, while escapes and multi-byte UTF-8 go through their own
    // readers, which append to `out`.
    std::string out;
    for (;;) {
        if (index_ >= text_.size()) {
            return fault_here("EOF while parsing a string");
        }
        const char c = text_[index_];
        if (is_plain_string_byte(c)) {
            const std::size_t start = index_;
            while (index_ < text_.size() && is_plain_string_byte(text_[index_])) {
                ++index_;
            }
            out.append(text_.substr(start, index_ - start));
            continue;
        }
        // The closing quote is taken, so index_ ends just past the string.
        if (c == '"') {
            ++index_;
            return out;
        }
        if (c == '\\') {
            ++index_;
            ZV_TRY(read_escape(out));
            continue;
        }
        // A raw byte below 0x20 is refused; it is taken first so that the fault points just past
        // it.
        if (static_cast<unsigned char>(c) < 0x20) {
            ++index_;
            return fault_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        // Only bytes from 0x80 up reach this point, since every lower byte was handled above.
        ZV_TRY(read_utf8_sequence(out));
    }
}

TextResult<void> TextReader::read_utf8_sequence(std::string& out) {
    const text::Utf8Step step = text::decode_utf8(text_, index_);
    const std::size_t start = index_;
    // index_ moves by the step's length whether or not the sequence is valid, so a fault points
    // just past the bytes that were judged.
    index_ += step.length;
    if (!step.valid) {
        // A sound sequence cut by the end of the text is a string cut short.
        if (step.cut_by_end) {
            return fault_here("EOF while parsing a string");
        }
        return fault_here("invalid unicode code point", FaultKind::invalid_utf8);
    }
    // A valid sequence is copied as its original bytes.
    out.append(text_.substr(start, step.length));
    return {};
}

TextResult<char32_t> TextReader::read_hex_escape() {
    char32_t unit = 0;
    // Exactly four digits in either case build the 16-bit unit: "00e9" gives 0xE9.
    for (int digit = 0; digit < 4; ++digit) {
        if (index_ >= text_.size()) {
            return fault_here("EOF while parsing a string");
        }
        const int value = hex_digit_value(text_[index_++]);
        if (value < 0) {
            // The bad digit has already been taken, so the fault points just past it.
            return fault_here("invalid escape");
        }
        unit = unit * 16 + static_cast<char32_t>(value);
    }
    return unit;
}

// One escape whose backslash was taken. A leading surrogate must be followed at once by an
// escape of its trailing partner.
TextResult<void> TextReader::read_escape(std::string& out) {
    if (index_ >= text_.size()) {
        return fault_here("EOF while parsing a string");
    }
    const char kind = text_[index_++];
    switch (kind) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        // These five letters stand for the control bytes backspace, form feed, line feed, carriage
        // return and tab.
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': break;
        default: return fault_here("invalid escape");
    }
    auto unit = ZV_TRY(read_hex_escape());
    const auto is_leading = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto is_trailing = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    // A unit in DC00–DFFF cannot start a pair, so it is reported as a lone surrogate.
    if (is_trailing(unit)) {
        return fault_here("lone leading surrogate in hex escape", FaultKind::lone_surrogate);
    }
    if (!is_leading(unit)) {
        text::append_utf8(out, unit);
        return {};
    }
    for (const char expected : std::string_view("\\u")) {
        if (index_ >= text_.size()) {
            return fault_here("EOF while parsing a string");
        }
        if (text_[index_++] != expected) {
            return fault_here("unexpected end of hex escape", FaultKind::lone_surrogate);
        }
    }
    auto partner = ZV_TRY(read_hex_escape());
    // The second unit must be in DC00–DFFF, or the leading unit stands alone.
    if (!is_trailing(partner)) {
        return fault_here("lone leading surrogate in hex escape", FaultKind::lone_surrogate);
    }
    text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (partner - 0xDC00));
    return {};
}

// The bracket and the depth limit are both checked before the bracket is taken. On success depth_
// rises and a new awaiting_first_ entry says no comma is due before the first member; the matching
// close_array or close_object must undo both.
TextResult<void> TextReader::open(char bracket) {
    if (peek_token() != bracket) {
        return fault_at_peek("expected value");
    }
    // With depth_limit_ at 2, a third nested open is refused at its bracket.
    if (depth_ >= depth_limit_) {
        return fault_at_peek("recursion limit exceeded", FaultKind::too_deep);
    }
    ++depth_;
    ++index_;
    awaiting_first_.push_back(true);
    return {};
}

// Gives nothing at '}' and leaves it for close_object to take. Otherwise it takes a comma (needed
// after the first entry, refused just before '}') and then the quoted key, leaving the colon for
// expect_colon.
TextResult<std::optional<std::string>> TextReader::next_key() {
    skip_blanks();
    auto next = peek();
    if (!next) {
        return fault_at_peek("EOF while parsing an object");
    }
    if (*next == '}') {
        return std::optional<std::string>{};
    }
    // back() needs an open container, so this must only follow open.
    if (!awaiting_first_.back()) {
        if (*next != ',') {
            return fault_at_peek("expected `,` or `}`");
        }
        ++index_;
        next = peek_token();
        if (!next) {
            return fault_at_peek("EOF while parsing a value");
        }
        if (*next == '}') {
            return fault_at_peek("trailing comma");
        }
    }
    // From here on every further entry of this object needs a comma first.
    awaiting_first_.back() = false;
    if (*next != '"') {
        return fault_at_peek("key must be a string");
    }
    ++index_;
    auto key = ZV_TRY(read_string_body());
    return std::optional<std::string>{std::move(key)};
}

TextResult<void> TextReader::expect_colon() {
    const auto next = peek_token();
    if (!next) {
        return fault_at_peek("EOF while parsing an object");
    }
    if (*next != ':') {
        return fault_at_peek("expected `:`");
    }
    ++index_;
    return {};
}

TextResult<void> TextReader::close_object() {
    const auto next = peek_token();
    if (!next) {
        return fault_at_peek("EOF while parsing an object");
    }
    if (*next != '}') {
        return fault_at_peek(*next == ',' ? "trailing comma" : "trailing characters");
    }
    // Taking the '}' undoes open: depth_ falls and the object's awaiting_first_ entry is removed.
    ++index_;
    --depth_;
    awaiting_first_.pop_back();
    return {};
}

// True when an element follows, with any comma taken and index_ on the element; false at ']',
// which is left for close_array. "[1,]" gives a trailing comma fault and "[1 2]" gives expected
// `,` or `]`.
TextResult<bool> TextReader::next_element() {
    skip_blanks();
    auto next = peek();
    if (!next) {
        return fault_at_peek("EOF while parsing a list");
    }
    if (*next == ']') {
        return false;
    }
    if (!awaiting_first_.back()) {
        if (*next != ',') {
            return fault_at_peek("expected `,` or `]`");
        }
        ++index_;
        next = peek_token();
        if (!next) {
            return fault_at_peek("EOF while parsing a value");
        }
        if (*next == ']') {
            return fault_at_peek("trailing comma");
        }
    }
    awaiting_first_.back() = false;
    return true;
}

TextResult<void> TextReader::close_array() {
    const auto next = peek_token();
    if (!next) {
        return fault_at_peek("EOF while parsing a list");
    }
    // After the last field of a positional record, more elements show up here: for two fields,
    // "[1,2,3]" gives trailing characters and "[1,2,]" gives a trailing comma.
    if (*next == ',') {
        ++index_;
        return fault_at_peek(peek_token() == ']' ? "trailing comma" : "trailing characters");
    }
    if (*next != ']') {
        return fault_at_peek("trailing characters");
    }
    ++index_;
    --depth_;
    awaiting_first_.pop_back();
    return {};
}

// Takes the given closing bracket only if it comes next, so a fault raised just after points past
// it; nothing else is taken or checked.
void TextReader::settle(char closing) {
    if (peek_token() == closing) {
        ++index_;
    }
}

TextResult<void> TextReader::finish() {
    // Only blanks may follow the outermost value.
    if (peek_token()) {
        return fault_at_peek("trailing characters");
    }
    return {};
}

// Not counted: a skipped value is not held to depth_limit_ and leaves depth_ untouched; its form
// is still checked in full.
TextResult<void> TextReader::skip_value() { return walk_value(nullptr, false); }

TextResult<Value> TextReader::read_any() {
    // The value is built in place, one slot at a time, by the walk.
    Value value;
    ZV_TRY(walk_value(&value, true));
    return value;
}

// One value, iteratively: an explicit stack of open arrays and objects instead of recursion,
// so that nesting depth costs heap, not call stack. With `into` the value is built there;
// without, it is only checked. `counted` applies the nesting limit.
TextResult<void> TextReader::walk_value(Value* into, bool counted) {
    std::vector<OpenContainer> open;
    // The place where the next value goes; it is null when the value is only being checked.
    Value* slot = into;
    for (;;) {
        // Each round takes one value start (a whole scalar or an opening bracket); find_next_slot
        // then closes whatever has ended and points slot at the next member, until the outermost
        // value is complete.
        ZV_TRY(begin_value(open, slot, counted));
        auto more = ZV_TRY(find_next_slot(open, slot, counted));
        if (!more) {
            return {};
        }
    }
}

// Takes the start of the next value: opens an array or object, or reads a scalar whole.
TextResult<void> TextReader::begin_value(std::vector<OpenContainer>& open, Value* slot, bool counted) {
    const auto next = peek_token();
    // Anything else, end of text included, goes to read_scalar, which reports it.
    if (next != '[' && next != '{') {
        auto scalar = ZV_TRY(read_scalar());
        if (slot != nullptr) {
            *slot = std::move(scalar);
        }
        return {};
    }
    if (counted) {
        if (depth_ >= depth_limit_) {
            return fault_at_peek("recursion limit exceeded", FaultKind::too_deep);
        }
        ++depth_;
    }
    ++index_;
    if (slot != nullptr) {
        *slot = next == '[' ? Value::array() : Value::object();
    }
    // An entry records whether the container is an object, where its members are built, and that
    // no comma is due yet.
    open.push_back({next == '{', slot, true});
    return {};
}

// Closes what has ended, then finds the place of the next value; false once the outermost value
// is complete.
TextResult<bool> TextReader::find_next_slot(std::vector<OpenContainer>& open, Value*& slot, bool counted) {
    // Several containers may close in one call: in "[[1]]" both arrays close after the 1.
    while (!open.empty()) {
        OpenContainer& top = open.back();
        const char closing = top.is_object ? '}' : ']';
        auto after = peek_token();
        if (!after) {
            return fault_at_peek(top.is_object ? "EOF while parsing an object" : "EOF while parsing a list");
        }
        if (*after == closing) {
            ++index_;
            if (counted) {
                --depth_;
            }
            open.pop_back();
            continue;
        }
        // Only members after the first need a comma before them.
        if (!top.first) {
            ZV_TRY(take_separator(top, *after));
        }
        top.first = false;
        if (!top.is_object) {
            // An array gets a new default element to fill, or no place at all when the value is
            // only being checked.
            slot = top.container != nullptr ? &top.container->emplace_back() : nullptr;
            return true;
        }
        auto member = ZV_TRY(take_member_key(top));
        slot = member;
        return true;
    }
    // The stack is empty, so the outermost value is complete.
    return false;
}

// Between two members of an open array or object: takes the comma, which a member must follow.
TextResult<void> TextReader::take_separator(const OpenContainer& top, char next) {
    if (next != ',') {
        return fault_at_peek(top.is_object ? "expected `,` or `}`" : "expected `,` or `]`");
    }
    // The comma is taken; a closing bracket right after it counts as a trailing comma.
    ++index_;
    const auto after = peek_token();
    if (!after) {
        return fault_at_peek("EOF while parsing a value");
    }
    if (*after == (top.is_object ? '}' : ']')) {
        return fault_at_peek("trailing comma");
    }
    return {};
}

// Takes an object member's key and colon; gives the place of its value (none when only checking).
// A repeated key keeps its last value.
TextResult<Value*> TextReader::take_member_key(const OpenContainer& top) {
    // Only a quoted key may start an object member.
    if (peek_token() != '"') {
        return fault_at_peek("key must be a string");
    }
    ++index_;
    auto key = ZV_TRY(read_string_body());
    ZV_TRY(expect_colon());
    // operator[] gives the entry's place, so the value read next lands under this key.
    return top.container != nullptr ? &(*top.container)[key] : nullptr;
}

}  // namespace zv::json
