#pragma once

// The front end's view of the command table: for every command its name, how it runs, the keys and
// TypeScript types of its arguments and the type of its result. `tools/command_contract.cpp`
// writes it as the TypeScript module that the page's `callCommand` is checked against.

#include "json/field.hpp"
#include "json/value.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zv::app {

// Which way a value travels. The core writes every key of a record it sends, an absent value as
// null; a record that the page sends may leave out the keys that have a default or may be null.
enum class Direction { read, written };

// The TypeScript interfaces met while the types of the commands are written, by record name.
class TypeScriptTypes {
public:
    // The TypeScript type of T, as the core reads it from the page or writes it; a record is
    // written once as an interface and named by its JSON name, with the members that may be left
    // out as soon as the page sends it anywhere. A type the front end cannot know more of is
    // "unknown".
    template <class T>
    std::string of(Direction direction = Direction::read);

    // Each interface's members, by name.
    std::map<std::string, std::string, std::less<>> interfaces() const;

private:
    struct Interface {
        const void* record;  // which C++ record it was written from
        std::string members;
        bool read = false;  // the page sends it somewhere
    };

    template <class R>
    std::string record(Direction direction);
    template <class R>
    std::string members(Direction direction);

    template <class R>
    static constexpr char record_tag = 0;

    std::map<std::string, Interface, std::less<>> interfaces_;
};

struct ArgumentShape {
    std::string key;
    std::string type;
    bool optional = false;  // absent or null is accepted
};

struct CommandShape {
    std::vector<ArgumentShape> arguments;
    std::string result;
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_text_map : std::false_type {};
template <class T, class C>
struct is_text_map<std::map<std::string, T, C>> : std::true_type {};

inline std::string list_of(const std::string& element) {
    return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
}

}  // namespace detail

template <class T>
std::string TypeScriptTypes::of(Direction direction) {
    if constexpr (std::is_void_v<T>) {
        return "null";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return "number";
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        return "string";
    } else if constexpr (detail::is_optional<T>::value) {
        return of<typename T::value_type>(direction) + " | null";
    } else if constexpr (detail::is_vector<T>::value) {
        return detail::list_of(of<typename T::value_type>(direction));
    } else if constexpr (detail::is_text_map<T>::value) {
        return "Record<string, " + of<typename T::mapped_type>(direction) + ">";
    } else if constexpr (json::Record<T>) {
        return record<T>(direction);
    } else {
        return "unknown";
    }
}

// A record is named by its JSON name; a second record of the same name (one template for several
// element types) is written out in place instead. A record first met as the core writes it is
// written again, with its members that may be left out, once the page is found to send it.
template <class R>
std::string TypeScriptTypes::record(Direction direction) {
    std::string name(R::json_name);
    const void* tag = &record_tag<R>;
    if (const auto known = interfaces_.find(name); known != interfaces_.end()) {
        if (known->second.record == tag) {
            if (direction == Direction::read && !known->second.read) {
                known->second.read = true;  // a record that contains itself stops here
                known->second.members = members<R>(direction);
            }
            return name;
        }
        std::string inline_members = members<R>(direction);
        for (char& c : inline_members) {
            c = c == '\n' ? ' ' : c;
        }
        return "{" + inline_members + "}";
    }
    interfaces_.emplace(name, Interface{tag, {}, direction == Direction::read});  // stops a record containing itself
    interfaces_[name].members = members<R>(direction);
    return name;
}

template <class R>
std::string TypeScriptTypes::members(Direction direction) {
    std::string body;
    std::apply(
        [&](const auto&... fields) {
            auto member = [&](const auto& field) {
                using Field = std::remove_cvref_t<decltype(field)>;
                using Member = typename Field::member_type;
                const bool may_be_absent =
                    direction == Direction::read && (Field::has_default || detail::is_optional<Member>::value);
                body += "  " + std::string(field.key) + (may_be_absent ? "?: " : ": ") + of<Member>(direction) + ";\n";
            };
            (member(fields), ...);
        },
        R::json_fields);
    return body;
}

// The TypeScript module of the whole command table: the records' interfaces, the kind of every
// command, and the arguments and result of each, keyed by name.
std::string write_command_contract();

}  // namespace zv::app
