#pragma once

// A project's history as the front end pages through it: its operations and its reports, and the
// detail of one of each. Keys ending in "Json" carry JSON text stored elsewhere, passed through
// as a string and never parsed here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::records {

struct ProjectOperation {
    std::string id;
    std::string module_name;
    std::string operation_type;
    std::string status;
    std::string started_at;
    std::optional<std::string> finished_at;
    // Always null in a page of the list; the stored summary in an operation's detail.
    std::optional<std::string> summary_json;

    friend bool operator==(const ProjectOperation&, const ProjectOperation&) = default;

    static constexpr std::string_view json_name = "ProjectOperation";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&ProjectOperation::id>("id"), json::field<&ProjectOperation::module_name>("moduleName"),
        json::field<&ProjectOperation::operation_type>("operationType"),
        json::field<&ProjectOperation::status>("status"), json::field<&ProjectOperation::started_at>("startedAt"),
        json::field<&ProjectOperation::finished_at>("finishedAt"),
        json::field<&ProjectOperation::summary_json>("summaryJson"));
};

struct ProjectReport {
    std::string id;
    std::string report_type;
    std::string title;
    std::optional<std::string> file_path;
    std::string created_at;

    friend bool operator==(const ProjectReport&, const ProjectReport&) = default;

    static constexpr std::string_view json_name = "ProjectReport";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&ProjectReport::id>("id"), json::field<&ProjectReport::report_type>("reportType"),
                        json::field<&ProjectReport::title>("title"), json::field<&ProjectReport::file_path>("filePath"),
                        json::field<&ProjectReport::created_at>("createdAt"));
};

// One page of a history, newest first. `next_offset` is the offset of the next page while at
// least one more entry exists, else nothing.
template <class Item>
struct PagedList {
    std::vector<Item> items;
    std::optional<std::uint32_t> next_offset;

    friend bool operator==(const PagedList&, const PagedList&) = default;

    static constexpr std::string_view json_name = "PagedList";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&PagedList::items>("items"), json::field<&PagedList::next_offset>("nextOffset"));
};

using ProjectOperationPage = PagedList<ProjectOperation>;
using ProjectReportPage = PagedList<ProjectReport>;

struct ProjectOperationDetail {
    ProjectOperation operation;
    std::optional<std::string> parameters_json;
    std::optional<std::string> error_message;
    std::optional<std::string> log_path;

    friend bool operator==(const ProjectOperationDetail&, const ProjectOperationDetail&) = default;

    static constexpr std::string_view json_name = "ProjectOperationDetail";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&ProjectOperationDetail::operation>("operation"),
                        json::field<&ProjectOperationDetail::parameters_json>("parametersJson"),
                        json::field<&ProjectOperationDetail::error_message>("errorMessage"),
                        json::field<&ProjectOperationDetail::log_path>("logPath"));
};

struct ProjectReportDetail {
    ProjectReport report;
    std::string content_json;

    friend bool operator==(const ProjectReportDetail&, const ProjectReportDetail&) = default;

    static constexpr std::string_view json_name = "ProjectReportDetail";
    static constexpr auto json_fields = std::make_tuple(json::field<&ProjectReportDetail::report>("report"),
                                                        json::field<&ProjectReportDetail::content_json>("contentJson"));
};

}  // namespace zv::records
