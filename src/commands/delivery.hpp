#pragma once

// `check_delivery`: a client delivery folder checked against a delivery preset, its verdict kept
// as a 'delivery_check' report of the operation's project. The folder is only read.

#include "commands/long_command_runner.hpp"
#include "db/operations.hpp"
#include "imaging/delivery_check.hpp"
#include "records/tool_args.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kClientFolderMissing = "Le dossier client n'existe pas";

// "Vérification livraison — " followed by the conformity.
std::string delivery_report_title(std::string_view conformity);

// "Le dossier client n'existe pas" unless the folder exists; then the check in the blocking pool
// (its refusals unchanged, nothing recorded), then the report row under the catalogue lock.
LongOutcome<imaging::DeliveryReport> check_delivery(LongCommandCall& call, const std::string& folder,
                                                    const std::string& preset,
                                                    const std::optional<records::PhotoRequirements>& requirements);

}  // namespace zv::commands
