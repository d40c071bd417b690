/*
 * Declares the field-by-field forms of the card create and update commands. Each one forwards to
 * the record-based commands of commands/cards.hpp, which hold every rule.
 */
#pragma once

// The card commands as the page calls them: every detail of the card is an argument of its own.

#include "commands/cards.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace zv::commands {

// There is no status argument, because create_memory_card always starts a card at "ok".
std::expected<MemoryCard, std::string> create_memory_card_from_fields(const AppState& state, std::string label,
                                                                      std::string brand, std::string model,
                                                                      std::int64_t capacity_gb,
                                                                      std::string internal_number,
                                                                      std::string purchase_date, std::string notes);

// Here status sits between purchase_date and notes. Callers that pass arguments by position must
// keep that order, since swapping two string arguments still compiles.
std::expected<void, std::string> update_memory_card_from_fields(const AppState& state, const std::string& id,
                                                                std::string label, std::string brand, std::string model,
                                                                std::int64_t capacity_gb, std::string internal_number,
                                                                std::string purchase_date, const std::string& status,
                                                                std::string notes);

}  // namespace zv::commands
