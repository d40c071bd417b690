/*
 * Runs the delivery check. The folder is tested on the calling thread, and
 * imaging::check_delivery_folder runs in the blocking pool. Only a successful report is written,
 * as a "delivery_check" row for the operation's project with the report's JSON as content. A
 * failed write fails the command even though the check itself succeeded.
 */
#include "commands/delivery.hpp"

#include "db/reports.hpp"
#include "imaging/delivery_check.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

namespace {

std::expected<void, std::string> record_delivery_report(const LongCommandContext& context,
                                                        const imaging::DeliveryReport& report) {
    // The catalogue lock is taken only after the pooled check has returned, so the folder scan
    // never holds it.
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    return db::insert_report(database(held), db::NewReport{.project_id = context.project_id,
                                                           .report_type = "delivery_check",
                                                           .title = delivery_report_title(report.conformity),
                                                           .content_json = json::write_record(report),
                                                           .created_at = runtime::now_rfc3339()});
}

}  // namespace

std::string delivery_report_title(std::string_view conformity) {
    return "Vérification livraison — " + std::string(conformity);
}

LongOutcome<imaging::DeliveryReport> check_delivery(LongCommandCall& call, const std::string& folder,
                                                    const std::string& preset,
                                                    const std::optional<records::PhotoRequirements>& requirements) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kClientFolderMissing));
    }
    // folder, preset and requirements are copied into the lambda, so the pooled work owns its own
    // arguments.
    auto report = ZV_TRY(call.in_blocking_pool(
        [folder, preset, requirements] { return imaging::check_delivery_folder(folder, preset, requirements); }));
    ZV_TRY(record_delivery_report(call.context(), report));
    return report;
}

}  // namespace zv::commands
