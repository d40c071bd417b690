/*
 * Declares the records of the dashboard reply: a count per delivery status, the projects whose
 * delivery needs attention, and a summary that carries both along with its own counts and recent
 * projects. Each record ties its members to camelCase JSON keys through json_fields, and its
 * defaulted equality compares every member.
 */
#pragma once

// The counts and lists of the dashboard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"
#include "records/studio_records.hpp"

namespace zv::records {

// For each delivery status, how many active projects are in it; the eight add up to the number
// of active projects.
struct DeliveryCounts {
    // Each count is a signed 64-bit value under its camelCase key, e.g. never_checked as
    // neverChecked.
    std::int64_t never_checked = 0;
    std::int64_t non_conformant = 0;
    std::int64_t partial = 0;
    std::int64_t stale = 0;
    std::int64_t failed = 0;
    std::int64_t conformant = 0;
    std::int64_t unknown = 0;
    std::int64_t checking = 0;

    friend bool operator==(const DeliveryCounts&, const DeliveryCounts&) = default;

    static constexpr std::string_view json_name = "DeliveryCounts";
    // A member takes part in the JSON only through an entry in this tuple, so a new status needs
    // both a member and an entry here.
    static constexpr auto json_fields = std::make_tuple(
        json::field<&DeliveryCounts::never_checked>("neverChecked"),
        json::field<&DeliveryCounts::non_conformant>("nonConformant"), json::field<&DeliveryCounts::partial>("partial"),
        json::field<&DeliveryCounts::stale>("stale"), json::field<&DeliveryCounts::failed>("failed"),
        json::field<&DeliveryCounts::conformant>("conformant"), json::field<&DeliveryCounts::unknown>("unknown"),
        json::field<&DeliveryCounts::checking>("checking"));
};

// An active project whose delivery is not conformant.
struct DeliveryAttentionItem {
    std::string project_id;
    std::string name;
    std::string status;
    // When empty, checkedAt and reportId are written as null rather than left out.
    std::optional<std::string> checked_at;
    std::optional<std::string> report_id;

    friend bool operator==(const DeliveryAttentionItem&, const DeliveryAttentionItem&) = default;

    static constexpr std::string_view json_name = "DeliveryAttentionItem";
    static constexpr auto json_fields = std::make_tuple(json::field<&DeliveryAttentionItem::project_id>("projectId"),
                                                        json::field<&DeliveryAttentionItem::name>("name"),
                                                        json::field<&DeliveryAttentionItem::status>("status"),
                                                        json::field<&DeliveryAttentionItem::checked_at>("checkedAt"),
                                                        json::field<&DeliveryAttentionItem::report_id>("reportId"));
};

struct DashboardSummary {
    std::int64_t active_projects = 0;
    std::int64_t cards_to_watch = 0;
    std::int64_t pending_exports = 0;
    // The nested DeliveryCounts goes out under deliveries as its own object with its eight keys.
    DeliveryCounts deliveries;
    // Project records from studio_records.hpp are reused, so their JSON shape here is the one that
    // record declares.
    std::vector<Project> recent_projects;
    std::vector<DeliveryAttentionItem> delivery_attention;

    // Two summaries are equal only when both lists match element by element, in order.
    friend bool operator==(const DashboardSummary&, const DashboardSummary&) = default;

    static constexpr std::string_view json_name = "DashboardSummary";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&DashboardSummary::active_projects>("activeProjects"),
                        json::field<&DashboardSummary::cards_to_watch>("cardsToWatch"),
                        json::field<&DashboardSummary::pending_exports>("pendingExports"),
                        json::field<&DashboardSummary::deliveries>("deliveries"),
                        json::field<&DashboardSummary::recent_projects>("recentProjects"),
                        json::field<&DashboardSummary::delivery_attention>("deliveryAttention"));
};

}  // namespace zv::records
