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

// The TypeScript interfaces met while the types of the commands are written, by record name.
class TypeScriptTypes {
public:
    // The TypeScript type of T; a record is written once as an interface and named by its JSON
    // name. A type the front end cannot know more of is "unknown".
    template <class T>
    std::string of();

    // Each interface's members, by name.
    std::map<std::string, std::string, std::less<>> interfaces() const;

private:
    struct Interface {
        const void* record;  // which C++ record it was written from
        std::string members;
    };

    template <class R>
    std::string record();
    template <class R>
    std::string members();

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
std::string TypeScriptTypes::of() {
    if constexpr (std::is_void_v<T>) {
        return "null";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return "number";
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        return "string";
    } else if constexpr (detail::is_optional<T>::value) {
        return of<typename T::value_type>() + " | null";
    } else if constexpr (detail::is_vector<T>::value) {
        return detail::list_of(of<typename T::value_type>());
    } else if constexpr (detail::is_text_map<T>::value) {
        return "Record<string, " + of<typename T::mapped_type>() + ">";
    } else if constexpr (json::Record<T>) {
        return record<T>();
    } else {
        return "unknown";
    }
}

// A record is named by its JSON name; a second record of the same name (one template for several
// element types) is written out in place instead.
template <class R>
std::string TypeScriptTypes::record() {
    std::string name(R::json_name);
    const void* tag = &record_tag<R>;
    if (const auto known = interfaces_.find(name); known != interfaces_.end()) {
        if (known->second.record == tag) {
            return name;
        }
        std::string inline_members = members<R>();
        for (char& c : inline_members) {
            c = c == '\n' ? ' ' : c;
        }
        return "{" + inline_members + "}";
    }
    interfaces_.emplace(name, Interface{tag, {}});  // a record that contains itself stops here
    interfaces_[name].members = members<R>();
    return name;
}

template <class R>
std::string TypeScriptTypes::members() {
    std::string body;
    std::apply(
        [&](const auto&... fields) {
            auto member = [&](const auto& field) {
                using Field = std::remove_cvref_t<decltype(field)>;
                using Member = typename Field::member_type;
                const bool may_be_absent = Field::has_default || detail::is_optional<Member>::value;
                body += "  " + std::string(field.key) + (may_be_absent ? "?: " : ": ") + of<Member>() + ";\n";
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
