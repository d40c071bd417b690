/*
 * Builds the English error texts of record reading from a found value, a length or a key. It also
 * turns a text fault into a French sentence followed by its line and column, which
 * TextReader::position reckons from the fault's byte offset.
 */
#include "json/messages.hpp"

namespace zv::json {

std::string invalid_type(const Value& found, std::string_view expected) {
    return "invalid type: " + describe_value(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Value& found, std::string_view expected) {
    return "invalid value: " + describe_value(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

namespace {

// Each fault kind has its own wording, and `malformed` or any value outside the listed cases falls
// through to the general text. Only `too_deep` uses the limit: with 64 it reads "tableaux et
// objets imbriqués sur plus de 64 niveaux".
std::string what_is_wrong(FaultKind kind, std::size_t depth_limit) {
    switch (kind) {
        case FaultKind::invalid_utf8: return "le texte n’est pas de l’UTF-8 valide";
        case FaultKind::lone_surrogate: return "un échappement \\u désigne une moitié de paire UTF-16 sans l’autre";
        case FaultKind::number_out_of_range: return "nombre hors des limites représentables";
        case FaultKind::too_deep:
            return "tableaux et objets imbriqués sur plus de " + std::to_string(depth_limit) + " niveaux";
        case FaultKind::malformed: break;
    }
    return "texte JSON mal formé";
}

}  // namespace

std::string text_fault_in_french(const Fault& fault, std::string_view text, std::size_t depth_limit) {
    const TextPosition place = TextReader::position(fault, text);
    return what_is_wrong(fault.kind, depth_limit) + " (ligne " + std::to_string(place.line) + ", colonne " +
           std::to_string(place.column) + ")";
}

}  // namespace zv::json
