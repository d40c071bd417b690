#pragma once

#include <array>
#include <cstdint>
#include <string>

// Identifiers of records, operations and backup folders: random UUIDs of version 4.
namespace zv::runtime {

using UuidBytes = std::array<std::uint8_t, 16>;

// A new random identifier, 36 lower-case characters ("xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx"),
// from the operating system's random generator. Should that generator ever fail, the process
// stops: an identifier that is not random could collide with an existing record.
std::string new_uuid();

// The identifier made from 16 random bytes: the version (4) and the RFC 4122 variant are set in
// them, then they are written in order as hexadecimal digits in groups of 8-4-4-4-12.
std::string uuid_v4_text(UuidBytes random_bytes);

}  // namespace zv::runtime
