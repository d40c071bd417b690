#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

// Declaring a record: a static `json_name` (the name in "struct {}" reading errors) and a
// tuple `json_fields` of field descriptors, in the declared order of the JSON form.
//
//     struct ProjectInput {
//         std::string couple_name;
//         bool has_drone = false;
//         static constexpr std::string_view json_name = "ProjectInput";
//         static constexpr auto json_fields = std::make_tuple(
//             zv::json::field<&ProjectInput::couple_name>("coupleName"),
//             zv::json::field<&ProjectInput::has_drone>("hasDrone"));
//     };
//
// The declared order is the order of the positional form, the order in which absent keys are
// looked for and the key order of the written text. A record must be default-constructible:
// the readers fill a fresh one field by field and hand it over only when every field was read.
namespace zv::json {

namespace detail {

template <class>
struct member_pointer;

template <class R, class M>
struct member_pointer<M R::*> {
    using record = R;
    using member = M;
};

struct NoDefault {};

}  // namespace detail

template <auto Member, class DefaultFn = detail::NoDefault>
struct Field {
    using record_type = typename detail::member_pointer<decltype(Member)>::record;
    using member_type = typename detail::member_pointer<decltype(Member)>::member;
    static constexpr bool has_default = !std::is_same_v<DefaultFn, detail::NoDefault>;

    std::string_view key;
    DefaultFn make_default{};

    static member_type& of(record_type& record) { return record.*Member; }
    static const member_type& of(const record_type& record) { return record.*Member; }
};

// A field whose key must be present (unless its member is a std::optional, whose key may be
// absent and whose null reads as nothing).
template <auto Member>
constexpr Field<Member> field(std::string_view key) {
    return Field<Member>{key, {}};
}

// A field that takes `make_default()` when its key is absent. A null present under the key is
// still read by the member's own rule, and the positional form still needs its element.
template <auto Member, class DefaultFn>
constexpr Field<Member, DefaultFn> field_or(std::string_view key, DefaultFn make_default) {
    return Field<Member, DefaultFn>{key, make_default};
}

template <class T>
concept Record = requires {
    { T::json_name } -> std::convertible_to<std::string_view>;
    T::json_fields;
};

template <Record R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(R::json_fields)>>;

}  // namespace zv::json
