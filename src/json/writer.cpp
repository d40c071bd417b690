/*
 * Writes a `Value` out as compact JSON text. `write_value` hands it to `append_json_value`, which
 * walks arrays and objects with its own stack of frames and sends each scalar to `append_scalar`.
 * Strings, object keys included, go through `append_json_string`. It copies runs of plain bytes at
 * once, escapes quotes, backslashes and control bytes, and puts U+FFFD in place of each ill-formed
 * UTF-8 prefix.
 */
#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "text/utf8.hpp"

namespace zv::json {

namespace {

// The UTF-8 encoding of U+FFFD.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void append_control_escape(std::string& out, unsigned char byte) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += "\\u00";
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

// Bytes of 0x80 or more are flagged so they can be checked as UTF-8, not so they can be escaped.
bool needs_care(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80; }

void append_scalar(std::string& out, const Value& value) {
    switch (value.type()) {
        case Value::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Value::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Value::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Value::value_t::number_float: append_json_float(out, value.get<double>()); return;
        case Value::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); return;
        // Null, binary and discarded values all come out as `null`.
        default: out += "null"; return;
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        // Takes the longest run of bytes that need no care and appends it in one go.
        std::size_t plain_end = at;
        while (plain_end < text.size() && !needs_care(static_cast<unsigned char>(text[plain_end]))) {
            ++plain_end;
        }
        out.append(text.substr(at, plain_end - at));
        at = plain_end;
        if (at == text.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        // A well-formed sequence is copied as it is; an ill-formed prefix becomes one replacement
        // character and is skipped by its step length.
        if (byte >= 0x80) {
            const text::Utf8Step step = text::decode_utf8(text, at);
            out.append(step.valid ? text.substr(at, step.length) : kReplacementCharacter);
            at += step.length;
            continue;
        }
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: append_control_escape(out, byte); break;
        }
        ++at;
    }
    out += '"';
}

void append_json_float(std::string& out, double number) {
    // The value library's own form: shortest round trip, ".0" kept on whole values, null for
    // what JSON cannot hold.
    out += Value(number).dump();
}

// Walks the value with an explicit stack, so that a deeply nested value cannot exhaust the
// call stack.
void append_json_value(std::string& out, const Value& value) {
    struct Frame {
        const Value* container;
        Value::const_iterator next;
        bool first;
    };
    std::vector<Frame> frames;
    const auto enter = [&](const Value& item) {
        if (item.is_array() || item.is_object()) {
            out += item.is_array() ? '[' : '{';
            frames.push_back({&item, item.cbegin(), true});
        } else {
            append_scalar(out, item);
        }
    };
    enter(value);
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next == top.container->cend()) {
            out += top.container->is_array() ? ']' : '}';
            frames.pop_back();
            continue;
        }
        // `first` keeps the comma off the first member; `{"a":[1,2]}` puts a comma only between 1
        // and 2.
        if (!top.first) {
            out += ',';
        }
        top.first = false;
        if (top.container->is_object()) {
            append_json_string(out, top.next.key());
            out += ':';
        }
        const Value& item = *top.next;
        // The iterator moves on before `enter`, because pushing a frame can reallocate `frames`
        // and leave `top` dangling.
        ++top.next;
        enter(item);  // may grow the stack; `top` is not used after this
    }
}

// No blanks are written between tokens.
std::string write_value(const Value& value) {
    std::string out;
    append_json_value(out, value);
    return out;
}

}  // namespace zv::json
