#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/field.hpp"
#include "json/messages.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "text/failure.hpp"

// How each member type of a record is read from a parsed value, read from JSON text, written
// as text and turned into a value. Scalars are checked by one rule for both readers: the text
// reader hands over each scalar as a value and the same `from_value` judges it.
namespace zv::json {

template <class T>
struct Codec;

template <class T>
inline constexpr bool kMayBeAbsent = false;
template <class T>
inline constexpr bool kMayBeAbsent<std::optional<T>> = true;

namespace detail {

// Reads one scalar from the text and judges it by `judge`; a fault of the judge is placed
// just after the scalar (or at an array or object that stood in its place).
template <class T, class Judge>
TextResult<T> scalar_from_text(TextReader& reader, Judge judge) {
    auto token = ZV_TRY(reader.read_scalar());
    auto judged = judge(std::move(token));
    if (!judged) {
        return reader.fault_here(std::move(judged.error()));
    }
    return std::move(*judged);
}

Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view name);
Result<std::int64_t> read_signed(const Value& value, std::int64_t min, std::int64_t max, std::string_view name);

template <class I>
constexpr std::string_view integer_name() {
    constexpr bool is_signed = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return is_signed ? "i8" : "u8";
        case 2: return is_signed ? "i16" : "u16";
        case 4: return is_signed ? "i32" : "u32";
        default: return is_signed ? "i64" : "u64";
    }
}

}  // namespace detail

template <>
struct Codec<std::string> {
    static Result<std::string> from_value(const Value& value);
    static Result<std::string> from_value(Value&& value);
    static TextResult<std::string> from_text(TextReader& reader);
    static void write(std::string& out, const std::string& text) { append_json_string(out, text); }
    static Value to_value(const std::string& text) { return Value(text); }
};

template <>
struct Codec<bool> {
    static Result<bool> from_value(const Value& value);
    static TextResult<bool> from_text(TextReader& reader);
    static void write(std::string& out, bool flag) { out += flag ? "true" : "false"; }
    static Value to_value(bool flag) { return Value(flag); }
};

template <>
struct Codec<double> {
    static Result<double> from_value(const Value& value);
    static TextResult<double> from_text(TextReader& reader);
    static void write(std::string& out, double number) { append_json_float(out, number); }
    static Value to_value(double number) { return Value(number); }
};

// Any JSON value, null included, kept as it is.
template <>
struct Codec<Value> {
    static Result<Value> from_value(const Value& value) { return value; }
    static TextResult<Value> from_text(TextReader& reader) { return reader.read_any(); }
    static void write(std::string& out, const Value& value) { append_json_value(out, value); }
    static Value to_value(const Value& value) { return value; }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Codec<I> {
    static Result<I> from_value(const Value& value) {
        constexpr auto name = detail::integer_name<I>();
        if constexpr (std::is_signed_v<I>) {
            auto read =
                ZV_TRY(detail::read_signed(value, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), name));
            return static_cast<I>(read);
        } else {
            auto read = ZV_TRY(detail::read_unsigned(value, std::numeric_limits<I>::max(), name));
            return static_cast<I>(read);
        }
    }
    static TextResult<I> from_text(TextReader& reader) {
        return detail::scalar_from_text<I>(reader, [](Value&& token) { return from_value(token); });
    }
    static void write(std::string& out, I number) { out += std::to_string(number); }
    static Value to_value(I number) {
        if constexpr (std::is_signed_v<I>) {
            return Value(static_cast<std::int64_t>(number));
        } else {
            return Value(static_cast<std::uint64_t>(number));
        }
    }
};

// An absent key or a null gives nothing; anything else is read by the inner type's rule.
template <class T>
struct Codec<std::optional<T>> {
    static Result<std::optional<T>> from_value(const Value& value) {
        if (value.is_null()) {
            return std::optional<T>{};
        }
        auto read = ZV_TRY(Codec<T>::from_value(value));
        return std::optional<T>{std::move(read)};
    }
    static TextResult<std::optional<T>> from_text(TextReader& reader) {
        if (reader.peek_token() == 'n') {
            ZV_TRY(reader.read_scalar());  // null, or the fault of a word that is not null
            return std::optional<T>{};
        }
        auto read = ZV_TRY(Codec<T>::from_text(reader));
        return std::optional<T>{std::move(read)};
    }
    static void write(std::string& out, const std::optional<T>& value) {
        if (value) {
            Codec<T>::write(out, *value);
        } else {
            out += "null";
        }
    }
    static Value to_value(const std::optional<T>& value) { return value ? Codec<T>::to_value(*value) : Value(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
    static constexpr std::string_view expected = "a sequence";

    static Result<std::vector<T>> from_value(const Value& value) {
        if (!value.is_array()) {
            return std::unexpected(invalid_type(value, expected));
        }
        std::vector<T> items;
        items.reserve(value.size());
        for (const auto& element : value) {
            auto read = ZV_TRY(Codec<T>::from_value(element));
            items.push_back(std::move(read));
        }
        return items;
    }

    static TextResult<std::vector<T>> from_text(TextReader& reader) {
        if (reader.peek_token() != '[') {
            return detail::scalar_from_text<std::vector<T>>(reader, [](Value&& token) -> Result<std::vector<T>> {
                return std::unexpected(invalid_type(token, expected));
            });
        }
        ZV_TRY(reader.open('['));
        std::vector<T> items;
        for (;;) {
            auto more = ZV_TRY(reader.next_element());
            if (!more) {
                break;
            }
            auto read = ZV_TRY(Codec<T>::from_text(reader));
            items.push_back(std::move(read));
        }
        ZV_TRY(reader.close_array());
        return items;
    }

    static void write(std::string& out, const std::vector<T>& items) {
        out += '[';
        bool first = true;
        for (const auto& item : items) {
            if (!first) {
                out += ',';
            }
            first = false;
            Codec<T>::write(out, item);
        }
        out += ']';
    }

    static Value to_value(const std::vector<T>& items) {
        Value array = Value::array();
        for (const auto& item : items) {
            array.push_back(Codec<T>::to_value(item));
        }
        return array;
    }
};

// An object whose keys are free text, each value read by the inner type's rule. std::map keeps
// the keys in ascending byte order, as a value's object does, so both write the same text; a key
// that comes twice in the text keeps its last value, as it does in a parsed value.
template <class T>
struct Codec<std::map<std::string, T>> {
    using Map = std::map<std::string, T>;
    static constexpr std::string_view expected = "a map";

    static Result<Map> from_value(const Value& value) {
        if (!value.is_object()) {
            return std::unexpected(invalid_type(value, expected));
        }
        Map entries;
        for (const auto& [key, element] : value.items()) {
            auto read = ZV_TRY(Codec<T>::from_value(element));
            entries.emplace(key, std::move(read));
        }
        return entries;
    }

    static TextResult<Map> from_text(TextReader& reader) {
        if (reader.peek_token() != '{') {
            return detail::scalar_from_text<Map>(
                reader, [](Value&& token) -> Result<Map> { return std::unexpected(invalid_type(token, expected)); });
        }
        ZV_TRY(reader.open('{'));
        Map entries;
        for (;;) {
            auto key = ZV_TRY(reader.next_key());
            if (!key) {
                break;
            }
            ZV_TRY(reader.expect_colon());
            auto read = ZV_TRY(Codec<T>::from_text(reader));
            entries.insert_or_assign(std::move(*key), std::move(read));
        }
        ZV_TRY(reader.close_object());
        return entries;
    }

    static void write(std::string& out, const Map& entries) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : entries) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_json_string(out, key);
            out += ':';
            Codec<T>::write(out, item);
        }
        out += '}';
    }

    static Value to_value(const Map& entries) {
        Value object = Value::object();
        for (const auto& [key, item] : entries) {
            object[key] = Codec<T>::to_value(item);
        }
        return object;
    }
};

namespace detail {

template <Record R, class Visit>
void for_each_field(Visit&& visit) {
    std::apply([&](const auto&... fields) { (visit(fields), ...); }, R::json_fields);
}

// Calls `visit` with the field at `index` (which must be below the field count).
template <Record R, class Out, class Visit>
Out with_field(std::size_t index, Visit&& visit) {
    Out out{};
    std::size_t position = 0;
    for_each_field<R>([&](const auto& field) {
        if (position++ == index) {
            out = visit(field);
        }
    });
    return out;
}

// The field whose key equals `key` byte for byte; the field count when none does.
template <Record R>
std::size_t field_index(std::string_view key) {
    std::size_t found = kFieldCount<R>;
    std::size_t position = 0;
    for_each_field<R>([&](const auto& field) {
        if (found == kFieldCount<R> && field.key == key) {
            found = position;
        }
        ++position;
    });
    return found;
}

template <Record R>
std::string struct_name() {
    return "struct " + std::string(R::json_name);
}

template <Record R>
std::string struct_length_name() {
    constexpr auto count = kFieldCount<R>;
    return struct_name<R>() + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

template <class F>
using member_of = typename std::remove_cvref_t<F>::member_type;

// A member read from a parsed value or from the text reader, through the member's codec.
template <class M>
Result<M> read_member(const Value& value) {
    return Codec<M>::from_value(value);
}
template <class M>
TextResult<M> read_member(TextReader& reader) {
    return Codec<M>::from_text(reader);
}

// Reads the field's member from the source and stores it in the record; gives the reading's error
// (a text for a parsed value, a fault for the text reader), if any.
template <class F, class R, class Source>
auto read_field_into(R& record, Source& source) {
    auto read = read_member<member_of<F>>(source);
    using Error = typename decltype(read)::error_type;
    if (!read) {
        return std::optional<Error>(std::move(read.error()));
    }
    F::of(record) = std::move(*read);
    return std::optional<Error>();
}

// Gives each field that was not met its absent value (its default, or nothing for an
// optional); the error of the first required one in the declared order, if any.
template <Record R>
std::optional<std::string> fill_absent(R& record, const std::array<bool, kFieldCount<R>>& met) {
    std::optional<std::string> fault;
    std::size_t position = 0;
    for_each_field<R>([&](const auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        const bool was_met = met[position++];
        if (was_met || fault) {
            return;
        }
        if constexpr (F::has_default) {
            F::of(record) = field.make_default();
        } else if constexpr (!kMayBeAbsent<typename F::member_type>) {
            fault = missing_field(field.key);
        }
    });
    return fault;
}

template <Record R>
Result<R> read_keyed_value(const Value& object) {
    R record{};
    std::array<bool, kFieldCount<R>> met{};
    // The object's entries come in ascending byte order of their keys.
    for (const auto& [key, value] : object.items()) {
        const auto index = field_index<R>(key);
        if (index == kFieldCount<R>) {
            continue;
        }
        auto fault = with_field<R, std::optional<std::string>>(index, [&](const auto& field) {
            return read_field_into<std::remove_cvref_t<decltype(field)>>(record, value);
        });
        if (fault) {
            return std::unexpected(std::move(*fault));
        }
        met[index] = true;
    }
    if (auto fault = fill_absent(record, met)) {
        return std::unexpected(std::move(*fault));
    }
    return record;
}

// One element per field in the declared order, each needed (an optional or defaulted field too).
// The elements are checked one by one, so a wrong element is reported before a short array is.
template <Record R>
Result<R> read_positional_value(const Value& array) {
    R record{};
    const std::size_t length = array.size();
    std::size_t next = 0;
    std::optional<std::string> fault;
    for_each_field<R>([&](const auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if (fault) {
            return;
        }
        if (next == length) {
            fault = invalid_length(length, struct_length_name<R>());
            return;
        }
        fault = read_field_into<F>(record, array[next++]);
    });
    if (!fault && length > kFieldCount<R>) {
        fault = invalid_length(length, "fewer elements in array");
    }
    if (fault) {
        return std::unexpected(std::move(*fault));
    }
    return record;
}

template <Record R>
TextResult<R> read_keyed_text(TextReader& reader) {
    ZV_TRY(reader.open('{'));
    R record{};
    std::array<bool, kFieldCount<R>> met{};
    // Entries come in the order of the text; a key may come twice.
    for (;;) {
        auto key = ZV_TRY(reader.next_key());
        if (!key) {
            break;
        }
        const auto index = field_index<R>(*key);
        if (index < kFieldCount<R> && met[index]) {
            reader.settle('}');
            return reader.fault_here(duplicate_field(*key));
        }
        ZV_TRY(reader.expect_colon());
        if (index == kFieldCount<R>) {
            ZV_TRY(reader.skip_value());
            continue;
        }
        auto fault = with_field<R, std::optional<Fault>>(index, [&](const auto& field) {
            return read_field_into<std::remove_cvref_t<decltype(field)>>(record, reader);
        });
        if (fault) {
            return std::unexpected(std::move(*fault));
        }
        met[index] = true;
    }
    ZV_TRY(reader.close_object());
    if (auto fault = fill_absent(record, met)) {
        return reader.fault_here(std::move(*fault));
    }
    return record;
}

template <Record R>
TextResult<R> read_positional_text(TextReader& reader) {
    ZV_TRY(reader.open('['));
    R record{};
    std::size_t present = 0;
    std::optional<Fault> fault;
    // As from a parsed value, every field needs its element.
    for_each_field<R>([&](const auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if (fault) {
            return;
        }
        auto more = reader.next_element();
        if (!more) {
            fault = std::move(more.error());
            return;
        }
        if (!*more) {
            reader.settle(']');
            fault = reader.fault_here(invalid_length(present, struct_length_name<R>())).error();
            return;
        }
        fault = read_field_into<F>(record, reader);
        if (!fault) {
            ++present;
        }
    });
    if (fault) {
        return std::unexpected(std::move(*fault));
    }
    // After the last field the array must close: a further element is "trailing characters".
    ZV_TRY(reader.close_array());
    return record;
}

}  // namespace detail

// A record, from a parsed value (a command's argument) as from JSON text: an object in the keyed
// form, an array in the positional form; any other value is refused.
template <Record R>
struct Codec<R> {
    static Result<R> from_value(const Value& value) {
        if (value.is_object()) {
            return detail::read_keyed_value<R>(value);
        }
        if (value.is_array()) {
            return detail::read_positional_value<R>(value);
        }
        return std::unexpected(invalid_type(value, detail::struct_name<R>()));
    }

    static TextResult<R> from_text(TextReader& reader) {
        const auto next = reader.peek_token();
        if (next == '{') {
            return detail::read_keyed_text<R>(reader);
        }
        if (next == '[') {
            return detail::read_positional_text<R>(reader);
        }
        return detail::scalar_from_text<R>(reader, [](Value&& token) -> Result<R> {
            return std::unexpected(invalid_type(token, detail::struct_name<R>()));
        });
    }

    // Compact, keys in the declared order, every key present.
    static void write(std::string& out, const R& record) {
        out += '{';
        bool first = true;
        detail::for_each_field<R>([&](const auto& field) {
            using F = std::remove_cvref_t<decltype(field)>;
            if (!first) {
                out += ',';
            }
            first = false;
            append_json_string(out, field.key);
            out += ':';
            Codec<typename F::member_type>::write(out, F::of(record));
        });
        out += '}';
    }

    static Value to_value(const R& record) {
        Value object = Value::object();
        detail::for_each_field<R>([&](const auto& field) {
            using F = std::remove_cvref_t<decltype(field)>;
            object[std::string(field.key)] = Codec<typename F::member_type>::to_value(F::of(record));
        });
        return object;
    }
};

}  // namespace zv::json
