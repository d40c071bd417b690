/*
 * Adapts the card page's flat argument lists to the record form of the card commands. Each string
 * is moved into a MemoryCardDetails, and that record goes unchanged to create_memory_card or
 * update_memory_card. No check happens here: the blank-label refusal, the status validation and
 * the not-found answer all come from those commands.
 */
#include "commands/card_fields.hpp"

#include <utility>

namespace zv::commands {
namespace {

// Builds the record by moving each string in. capacity_gb is copied as given, with no range check,
// so a zero or negative capacity reaches the card commands as typed.
MemoryCardDetails card_details(std::string label, std::string brand, std::string model, std::int64_t capacity_gb,
                               std::string internal_number, std::string purchase_date, std::string notes) {
    MemoryCardDetails details;
    details.label = std::move(label);
    details.brand = std::move(brand);
    details.model = std::move(model);
    details.capacity_gb = capacity_gb;
    details.internal_number = std::move(internal_number);
    details.purchase_date = std::move(purchase_date);
    details.notes = std::move(notes);
    return details;
}

}  // namespace

// Gives the new card as the command built it, with its fresh id and the "ok" status, or that
// command's refusal text.
std::expected<MemoryCard, std::string> create_memory_card_from_fields(const AppState& state, std::string label,
                                                                      std::string brand, std::string model,
                                                                      std::int64_t capacity_gb,
                                                                      std::string internal_number,
                                                                      std::string purchase_date, std::string notes) {
    return create_memory_card(state,
                              card_details(std::move(label), std::move(brand), std::move(model), capacity_gb,
                                           std::move(internal_number), std::move(purchase_date), std::move(notes)));
}

// The status is not part of the details record. It travels on its own so that update_memory_card
// can refuse an unknown status before taking the catalogue lock.
std::expected<void, std::string> update_memory_card_from_fields(const AppState& state, const std::string& id,
                                                                std::string label, std::string brand, std::string model,
                                                                std::int64_t capacity_gb, std::string internal_number,
                                                                std::string purchase_date, const std::string& status,
                                                                std::string notes) {
    return update_memory_card(state, id,
                              card_details(std::move(label), std::move(brand), std::move(model), capacity_gb,
                                           std::move(internal_number), std::move(purchase_date), std::move(notes)),
                              status);
}

}  // namespace zv::commands
