/*
 * Defines and registers the program's own commands: a ping that answers "pong" and the two update
 * commands. Both update bodies take the PendingUpdate from the managed state and pass its source
 * and found slot to the update layer. The check turns its result into JSON text whose shape is
 * written in its table entry. The install forwards each progress payload to the page's event bus
 * under kUpdateProgressEvent.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "app/page_events.hpp"
#include "commands/app_update.hpp"
#include "text/failure.hpp"

#include <array>
#include <expected>
#include <string>
#include <utility>
#include <string_view>

namespace zv::app {
namespace {

// The program's own commands: a liveness check, and the check and install of its updates.

std::string pong() { return "pong"; }

std::expected<JsonText, std::string> check_update(const CommandContext& /*app*/, const PendingUpdate& pending) {
    // An unset source means the host named no update source. The command answers with the failed
    // update error text instead of dereferencing null.
    if (!pending.source) {
        return std::unexpected(
            commands::update_error_text({commands::UpdateErrorKind::failed, "aucune adresse de mise à jour"}));
    }
    // ZV_TRY passes a check failure through unchanged. On success the text is moved into JsonText
    // without reparsing.
    auto checked = ZV_TRY(commands::check_app_update(*pending.source, *pending.found));
    return JsonText{std::move(checked)};
}

// Each chunk of the download is told to the page; an event that cannot be emitted is let go.
std::expected<void, std::string> install_update(const CommandContext& app, const commands::AppState& state,
                                                const PendingUpdate& pending, const std::string& expected_version) {
    if (!pending.source) {
        return std::unexpected(
            commands::update_error_text({commands::UpdateErrorKind::failed, "aucune adresse de mise à jour"}));
    }
    commands::InstallEffects effects;
    // The bus pointer is captured by value, so the callback does not keep the context alive. A
    // null bus makes every progress report a no-op.
    effects.emit_progress = [events = app.events](std::string_view payload) {
        if (events != nullptr) static_cast<void>(events->emit_json_text(kUpdateProgressEvent, payload));
    };
    return commands::install_app_update(*pending.source, *pending.found, state, expected_version, effects);
}

// check_app_update uses call_written because its body returns raw JsonText. The text given
// describes that JSON's shape to the page.
constexpr std::array kProgramCommands{
    call<&pong>("ping", kSynchronous),
    call_written<
        "{ currentVersion: string; available: { version: string; notes: string | null; date: string | null } | null }",
        &check_update, arg::app, arg::pending>("check_app_update", kAsynchronous),
    call<&install_update, arg::app, arg::state, arg::pending, arg::text<"expectedVersion">>("install_app_update",
                                                                                            kAsynchronous),
};

}  // namespace

std::span<const CommandEntry> program_commands() { return kProgramCommands; }

}  // namespace zv::app
