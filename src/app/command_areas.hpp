/*
 * Declares one accessor per area of commands, each giving a read-only view of that area's entries.
 * The contract writer walks the joined table, so this order also fixes the order of the keys in
 * the TypeScript module it writes.
 */
#pragma once

// The entries of each area of commands, each declared beside the others of its area in
// src/app/entries/<area>.cpp; the command table joins them in this order.

#include "app/command_entry.hpp"

#include <span>

namespace zv::app {

// A span owns nothing: the entries it views must stay alive while a caller reads through it, and
// its const elements cannot be changed through it.
std::span<const CommandEntry> program_commands();
std::span<const CommandEntry> links_commands();
std::span<const CommandEntry> catalogue_stores_commands();
std::span<const CommandEntry> studio_backup_commands();
std::span<const CommandEntry> backup_commands();
std::span<const CommandEntry> operations_commands();
std::span<const CommandEntry> history_commands();
std::span<const CommandEntry> projects_commands();
std::span<const CommandEntry> teaser_commands();
std::span<const CommandEntry> cards_commands();
std::span<const CommandEntry> testimonials_commands();
std::span<const CommandEntry> followup_commands();
std::span<const CommandEntry> dashboard_commands();
std::span<const CommandEntry> presets_commands();
std::span<const CommandEntry> thumbnails_commands();
std::span<const CommandEntry> media_scan_commands();
std::span<const CommandEntry> coverage_commands();
std::span<const CommandEntry> media_sort_commands();
std::span<const CommandEntry> duplicates_commands();
std::span<const CommandEntry> delivery_commands();
std::span<const CommandEntry> gallery_commands();
std::span<const CommandEntry> web_optimize_commands();
std::span<const CommandEntry> portfolio_commands();
std::span<const CommandEntry> selection_export_commands();
std::span<const CommandEntry> before_after_commands();
std::span<const CommandEntry> brand_commands();
std::span<const CommandEntry> album_commands();
std::span<const CommandEntry> raw_previews_commands();
std::span<const CommandEntry> video_markers_commands();

}  // namespace zv::app
