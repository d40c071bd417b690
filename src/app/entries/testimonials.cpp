/*
 * Registers the testimonial commands. Listing, creating and deleting run synchronously on the app
 * state. Exporting is a long command that reads an id, a sourceFolder and a dest by key. Creation
 * reads tags as a text list and photos as a path list.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/testimonials.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kTestimonialsCommands{
    call<&commands::list_testimonials, arg::state>("list_testimonials", kSynchronous),
    call<&commands::create_testimonial, arg::state, arg::text<"author">, arg::text<"text">, arg::text_list<"tags">,
         arg::path_list<"photos">>("create_testimonial", kSynchronous),
    call<&commands::delete_testimonial, arg::state, arg::text<"id">>("delete_testimonial", kSynchronous),
    managed<&commands::export_testimonial, long_arg::text<"id">, long_arg::path<"sourceFolder">,
            long_arg::path<"dest">>("export_testimonial"),
};

}  // namespace

std::span<const CommandEntry> testimonials_commands() { return kTestimonialsCommands; }

}  // namespace zv::app
