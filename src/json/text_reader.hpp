#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace zv::json {

// What stopped the reader, for a caller that words the fault in its own terms (the hosts tell
// the page in French what is wrong with its call). Every fault without a kind of its own is
// `malformed`, record faults included.
enum class FaultKind {
    malformed,
    invalid_utf8,         // bytes that are not UTF-8
    lone_surrogate,       // a \u escape of half a UTF-16 pair without its other half
    number_out_of_range,  // beyond what a double holds
    too_deep,             // arrays and objects nested past the reader's limit
};

// A reading fault of JSON text: the message and how many bytes of the text the reader had
// taken when it stopped, which `TextReader::locate` turns into a line and a column.
struct Fault {
    std::string message;
    std::size_t offset = 0;
    FaultKind kind = FaultKind::malformed;
};

// Where a fault lies in its text: the line from 1, the column as the bytes taken on that line.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
};

template <class T>
using TextResult = std::expected<T, Fault>;

// A strict pull reader over RFC 8259 text. The record readers drive it token by token, so
// that the first fault in text order is the one reported and no tree is built for the
// parts of the text a record does not keep.
//
// Arrays and objects that the caller reads (records, lists, values kept whole) are nested at
// most `depth_limit` deep (`max_depth` unless the caller asks for less); values the caller skips
// may nest to any depth and are passed over without recursion.
class TextReader {
public:
    static constexpr std::size_t max_depth = 127;

    explicit TextReader(std::string_view text, std::size_t depth_limit = max_depth);

    // Skips blanks and shows the next byte without taking it; nothing at the end.
    std::optional<char> peek_token();

    // A null, boolean, number or string, taken whole. An array or an object is not taken:
    // an empty array or object stands for it, so that a caller expecting a scalar can name
    // what it found.
    TextResult<Value> read_scalar();

    // Takes the opening bracket of an array or object that the caller reads element by element.
    TextResult<void> open(char bracket);
    // Inside an object: takes the separating comma and the key; nothing when the closing
    // brace is next (not taken).
    TextResult<std::optional<std::string>> next_key();
    TextResult<void> expect_colon();
    TextResult<void> close_object();
    // Inside an array: takes the separating comma; false when the closing bracket is next
    // (not taken).
    TextResult<bool> next_element();
    TextResult<void> close_array();

    // Passes over one well-formed value of any depth.
    TextResult<void> skip_value();
    // Reads one value whole; its arrays and objects count towards the nesting limit.
    TextResult<Value> read_any();
    // Only blanks may follow the value that was read.
    TextResult<void> finish();

    // After a fault of the record itself (missing field, wrong length) the reader takes the
    // blanks and the closing bracket that follow, so the position points past the record.
    void settle(char closing);
    // A fault at the bytes taken so far.
    std::unexpected<Fault> fault_here(std::string message, FaultKind kind = FaultKind::malformed) const;

    // The message followed by " at line {} column {}" for the fault's place in `text`.
    static std::string locate(const Fault& fault, std::string_view text);
    static TextPosition position(const Fault& fault, std::string_view text);

private:
    std::optional<char> peek() const;
    void skip_blanks();
    std::unexpected<Fault> fault_at_peek(std::string message, FaultKind kind = FaultKind::malformed) const;

    TextResult<void> read_ident(std::string_view rest);
    bool skip_digits();
    TextResult<bool> scan_number();
    TextResult<Value> read_number();
    TextResult<std::string> read_string_body();
    TextResult<char32_t> read_hex_escape();
    TextResult<void> read_escape(std::string& out);
    TextResult<void> read_utf8_sequence(std::string& out);

    // An array or object that walk_value has opened and not yet closed.
    struct OpenContainer {
        bool is_object;
        Value* container;  // none when only checking
        bool first;        // its first member is still to come
    };
    TextResult<void> walk_value(Value* into, bool counted);
    TextResult<void> begin_value(std::vector<OpenContainer>& open, Value* slot, bool counted);
    TextResult<bool> find_next_slot(std::vector<OpenContainer>& open, Value*& slot, bool counted);
    TextResult<void> take_separator(const OpenContainer& top, char next);
    TextResult<Value*> take_member_key(const OpenContainer& top);

    std::string_view text_;
    std::size_t depth_limit_;
    std::size_t index_ = 0;
    std::size_t depth_ = 0;
    // One flag per array or object opened by the caller: whether its first member is still to come.
    std::vector<bool> awaiting_first_;
};

}  // namespace zv::json
