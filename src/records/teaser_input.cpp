/*
 * Reads the teaser form from the request's `input` argument through the shared record code.
 */
#include "records/teaser_input.hpp"

#include "json/record.hpp"

namespace zv::records {

json::Result<TeaserInput> read_teaser_input(const json::Payload& payload) {
    return json::arg_record<TeaserInput>(payload, "create_teaser_structure", "input");
}

}  // namespace zv::records
