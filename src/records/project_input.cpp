/*
 * Two thin readers over the shared record code: one takes a parsed value, the other takes `input`
 * from the request.
 */
#include "records/project_input.hpp"

#include "json/record.hpp"

namespace zv::records {

json::Result<ProjectInput> read_project_input(const json::Value& value) {
    return json::read_record<ProjectInput>(value);
}

json::Result<ProjectInput> read_project_input_arg(const json::Payload& payload) {
    return json::arg_record<ProjectInput>(payload, "create_project_structure", "input");
}

}  // namespace zv::records
