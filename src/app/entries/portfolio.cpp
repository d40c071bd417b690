/*
 * Registers two long commands, score_portfolio and find_hero_shots. Each reads one folder path by
 * key and is named after its body.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/portfolio.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kPortfolioCommands{
    managed<&commands::score_portfolio, long_arg::path<"folder">>("score_portfolio"),
    managed<&commands::find_hero_shots, long_arg::path<"folder">>("find_hero_shots"),
};

}  // namespace

std::span<const CommandEntry> portfolio_commands() { return kPortfolioCommands; }

}  // namespace zv::app
