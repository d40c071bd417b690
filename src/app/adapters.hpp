#pragma once

// The command adapters: the commands that the dispatcher hands over whole. Each reads its
// arguments by the dispatcher's rules, runs its body and gives the reply; none takes a lock or
// checks anything beyond the kind of each argument.

#include "app/command_runner.hpp"

namespace zv::app::adapters {

CommandReply export_studio_backup(const Invocation& call);
CommandReply restore_studio_backup(const Invocation& call);
CommandReply load_workspace_draft(const Invocation& call);
CommandReply save_workspace_draft(const Invocation& call);
CommandReply get_managed_operation(const Invocation& call);
CommandReply list_managed_operations(const Invocation& call);
CommandReply get_project_operation(const Invocation& call);
CommandReply create_memory_card(const Invocation& call);
CommandReply update_memory_card(const Invocation& call);
CommandReply record_card_backup(const Invocation& call);
CommandReply record_card_error(const Invocation& call);
CommandReply delete_memory_card(const Invocation& call);
CommandReply list_testimonials(const Invocation& call);
CommandReply create_testimonial(const Invocation& call);
CommandReply delete_testimonial(const Invocation& call);
CommandReply list_followup_clients(const Invocation& call);
CommandReply create_followup_client(const Invocation& call);
CommandReply update_followup_steps(const Invocation& call);
CommandReply delete_followup_client(const Invocation& call);
CommandReply create_teaser_structure(const Invocation& call);
CommandReply check_backup_destination(const Invocation& call);
// Runs as a task of its own: the dispatcher starts it and does not wait.
CommandReply list_removable_volumes(const Invocation& call);
CommandReply list_web_presets(const Invocation& call);
CommandReply list_delivery_presets(const Invocation& call);

}  // namespace zv::app::adapters
