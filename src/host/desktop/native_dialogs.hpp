#pragma once

#include "host/command_entry.hpp"

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

// The host's native dialogs, modal to the window, never blocking the event loop.
namespace zv::host::desktop {

// Options {title, directory, defaultPath, multiple, filters: [{name, extensions}]}, all optional.
// Answers the chosen path, the list of chosen paths (multiple choice), or null when cancelled.
void open_file_dialog(GtkWindow* parent, const nlohmann::json& options, Responder responder);

// {message, title?}: shows the message box and answers null at once, without waiting for it.
void show_message(GtkWindow* parent, const nlohmann::json& options, Responder responder);

// {message, title?}: answers true when the user confirms, false otherwise.
void ask_confirmation(GtkWindow* parent, const nlohmann::json& options, Responder responder);

}  // namespace zv::host::desktop
