/*
 * Builds the host's native dialogs on GTK 3 and answers each one through its Responder from a
 * signal callback, so the event loop keeps running while a dialog is open. The file chooser's
 * options are read from JSON into OpenOptions and checked before any dialog exists, and a bad
 * option rejects the call. The chooser and its responder travel together in a heap PendingOpen,
 * which the response callback takes over and frees. The confirmation box carries a heap Responder
 * the same way, while the message box answers at once and destroys itself on its response.
 */
#include "host/desktop/native_dialogs.hpp"
#include "text/failure.hpp"
#include "text/fill.hpp"

#include "host/desktop/gtk_signal.hpp"
#include "host/glib_handles.hpp"

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::host::desktop {

using text::fill;
namespace {

using nlohmann::json;

// One named filter. Each extension becomes one glob pattern of the GTK filter, and an empty list
// of extensions is accepted.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// These defaults stand for every key that is absent or null: no title, file mode, no start path,
// single choice and no filters.
struct OpenOptions {
    std::optional<std::string> title;
    bool directory = false;
    std::optional<std::string> default_path;
    bool multiple = false;
    std::vector<FileFilter> filters;
};

// Builds the rejection text, naming the faulty key and the kind of value expected.
std::string invalid_option(std::string_view key, std::string_view expected) {
    return fill("invalid args `{}` for command host:dialog.open: {} expected", {key, expected});
}

// Reads optional keys; null counts as absent.
std::expected<OpenOptions, std::string> read_open_options(const json& options) {
    // A value that is not an object, such as null or a list, yields these defaults rather than an
    // error.
    OpenOptions result;
    if (!options.is_object()) {
        return result;
    }
    const auto text = [&](const char* key, std::optional<std::string>& target) -> std::expected<void, std::string> {
        const auto found = options.find(key);
        if (found == options.end() || found->is_null()) {
            return {};
        }
        if (!found->is_string()) {
            return std::unexpected(invalid_option(key, "a string"));
        }
        target = found->get<std::string>();
        return {};
    };
    const auto flag = [&](const char* key, bool& target) -> std::expected<void, std::string> {
        const auto found = options.find(key);
        if (found == options.end() || found->is_null()) {
            return {};
        }
        if (!found->is_boolean()) {
            return std::unexpected(invalid_option(key, "a boolean"));
        }
        target = found->get<bool>();
        return {};
    };
    ZV_TRY(text("title", result.title));
    ZV_TRY(text("defaultPath", result.default_path));
    ZV_TRY(flag("directory", result.directory));
    ZV_TRY(flag("multiple", result.multiple));
    const auto filters = options.find("filters");
    if (filters == options.end() || filters->is_null()) {
        return result;
    }
    if (!filters->is_array()) {
        return std::unexpected(invalid_option("filters", "a list"));
    }
    // Each entry must be an object with a string name and an extensions list, and the first entry
    // that is not rejects the whole call.
    for (const auto& filter : *filters) {
        const auto name = filter.is_object() ? filter.find("name") : filter.end();
        const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
        if (!filter.is_object() || name == filter.end() || !name->is_string() || extensions == filter.end() ||
            !extensions->is_array()) {
            return std::unexpected(invalid_option("filters", "{name, extensions}"));
        }
        FileFilter parsed{name->get<std::string>(), {}};
        for (const auto& extension : *extensions) {
            if (!extension.is_string()) {
                return std::unexpected(invalid_option("filters", "extensions as strings"));
            }
            parsed.extensions.push_back(extension.get<std::string>());
        }
        result.filters.push_back(std::move(parsed));
    }
    return result;
}

// GTK 3 patterns are case-sensitive; "jpg" becomes "*.[jJ][pP][gG]".
std::string case_insensitive_pattern(std::string_view extension) {
    // A bare "*" stays the match-all pattern instead of becoming a literal star after "*.".
    if (extension == "*") {
        return "*";
    }
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte) != 0) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            // Digits, dots and other bytes are copied unchanged, so "tar.gz" gives
            // "*.[tT][aA][rR].[gG][zZ]" and "mp3" gives "*.[mM][pP]3".
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the floating reference
    }
}

void start_at(GtkFileChooser* chooser, const std::string& default_path) {
    // A folder opens the chooser inside it. Any other path, even one that does not exist, is given
    // as the file name to preselect.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else {
        gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
}

std::optional<std::string> utf8_path(const char* filename) {
    // g_filename_to_utf8 returns null when the file-system name cannot be converted, and that case
    // answers nullopt.
    GCharPtr converted(g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr));
    if (!converted) {
        return std::nullopt;
    }
    return std::string(converted.get());
}

// Lives on the heap from the dialog's start to its response. It holds the dialog reference kept
// after open_file_dialog returns, the responder, and whether a list is wanted.
struct PendingOpen {
    GObjectPtr<GtkFileChooserNative> dialog;
    Responder responder;
    bool many;
};

// Sets unreadable when any chosen name fails to convert, while still collecting the others.
// Multiple choice answers the list, even an empty one; single choice answers the first path, or
// null when there is none.
json chosen_paths(GtkFileChooser* chooser, bool many, bool& unreadable) {
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    json paths = json::array();
    for (GSList* item = names; item != nullptr; item = item->next) {
        const auto path = utf8_path(static_cast<const char*>(item->data));
        unreadable = unreadable || !path;
        if (path) {
            paths.push_back(*path);
        }
    }
    g_slist_free_full(names, g_free);
    if (many) {
        return paths;
    }
    return paths.empty() ? json(nullptr) : paths.front();
}

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the PendingOpen, so it and its dialog reference are freed on every
    // return below.
    std::unique_ptr<PendingOpen> pending(static_cast<PendingOpen*>(data));
    // Cancelling, closing the dialog and any answer other than accept all resolve to null.
    if (response != GTK_RESPONSE_ACCEPT) {
        pending->responder.resolve("null");
        return;
    }
    bool unreadable = false;
    const json chosen = chosen_paths(GTK_FILE_CHOOSER(dialog), pending->many, unreadable);
    // A single unconvertible name rejects the whole answer rather than returning a shorter list.
    if (unreadable) {
        pending->responder.reject("Chemin choisi illisible : son nom n'est pas en UTF-8");
        return;
    }
    pending->responder.resolve(chosen.dump());
}

// Both readers take the key only from an object and only when it is a string; anything else gives
// an empty text.
std::string dialog_title(const json& options) {
    const auto title = options.is_object() ? options.find("title") : options.end();
    return title != options.end() && title->is_string() ? title->get<std::string>() : std::string();
}

std::string dialog_message(const json& options) {
    const auto message = options.is_object() ? options.find("message") : options.end();
    return message != options.end() && message->is_string() ? message->get<std::string>() : std::string();
}

GtkWidget* message_dialog(GtkWindow* parent, GtkMessageType type, const json& options) {
    // The message goes through "%s", so a percent sign in it is shown rather than read as a
    // format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, GTK_BUTTONS_NONE, "%s", dialog_message(options).c_str());
    const std::string title = dialog_title(options);
    // An empty title falls back to the parent window's title.
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? gtk_window_get_title(parent) : title.c_str());
    return dialog;
}

// Lets the information box destroy itself on any response, since nothing waits for its answer.
void destroy_on_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
    // Adopts the heap Responder given at connection and frees it after answering.
    std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
    // Only OK answers true. Annuler or closing the box answers false.
    responder->resolve(response == GTK_RESPONSE_OK ? "true" : "false");
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void open_file_dialog(GtkWindow* parent, const json& options, Responder responder) {
    auto parsed = read_open_options(options);
    // Bad options reject the call before any dialog is created.
    if (!parsed) {
        responder.reject(parsed.error());
        return;
    }
    // Without a title, the default text depends on whether a folder or a file is being chosen.
    const std::string title = parsed->title.value_or(parsed->directory ? "Choisir un dossier" : "Choisir un fichier");
    auto dialog = adopt_object(gtk_file_chooser_native_new(
        title.c_str(), parent, parsed->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Ouvrir", "_Annuler"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, parsed->multiple ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, parsed->filters);
    // An empty default path is treated like an absent one.
    if (parsed->default_path && !parsed->default_path->empty()) {
        start_at(chooser, *parsed->default_path);
    }
    // The native pointer is taken before the dialog is moved into the PendingOpen, which holds the
    // reference from then on.
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
    auto* pending = new PendingOpen{std::move(dialog), std::move(responder), parsed->multiple};
    // The response callback receives the PendingOpen and owns it from then on.
    connect_signal(native, "response", on_open_response, pending);
    gtk_native_dialog_show(native);
}

void show_message(GtkWindow* parent, const json& options, Responder responder) {
    GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_INFO, options);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    connect_signal(dialog, "response", destroy_on_response, nullptr);
    gtk_widget_show(dialog);
    // Resolves before the user has read the box, which closes itself through destroy_on_response.
    responder.resolve("null");
}

void ask_confirmation(GtkWindow* parent, const json& options, Responder responder) {
    GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_QUESTION, options);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Annuler", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    // OK is the default button of the box.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The Responder is moved to the heap so it outlives this call, and on_confirm_response frees
    // it.
    connect_signal(dialog, "response", on_confirm_response, new Responder(std::move(responder)));
    gtk_widget_show(dialog);
}

}  // namespace zv::host::desktop
