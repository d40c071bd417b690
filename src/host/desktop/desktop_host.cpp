#include "host/desktop/desktop_host.hpp"

#include "host/desktop/desktop_window.hpp"
#include "host/desktop/startup_marks.hpp"
#include "host/fatal.hpp"
#include "platform/known_folder.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

namespace zv::host {
namespace {

constexpr std::string_view kStartFailure = "erreur au lancement de l'application : ";

// The web view keeps its data (local storage above all) beside the data folder, in a folder of
// its own that only the user can read.
std::filesystem::path web_data_folder(const Configuration& configuration) {
    auto roaming = platform::roaming_app_data_folder();
    if (!roaming) {
        fatal_start_error(std::string(kStartFailure) + platform::error_text(roaming.error()));
    }
    std::filesystem::path folder = *roaming / (configuration.identifier + ".webview");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    if (error) {
        fatal_start_error(std::string(kStartFailure) + folder.string() + " : " + error.message());
    }
    return folder;
}

}  // namespace

void run_desktop(Application application) {
    desktop::mark_startup("main");
    // A data folder the program cannot keep its catalogue in stops it before it makes anything.
    check_before_start_or_exit(application);
    auto configuration = std::make_shared<const Configuration>(build_configuration_on_large_stack());
    // The program reads no command-line argument of its own: GTK gets none either.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        fatal_start_error(std::string(kStartFailure) + "affichage graphique indisponible");
    }
    desktop::mark_startup("toolkit ready");
    auto ui = std::make_shared<UiQueue>();
    auto window = std::make_shared<desktop::DesktopWindow>(*configuration, ui, web_data_folder(*configuration));
    desktop::mark_startup("web view and window made");
    const AppHandle app(configuration, ui, window);
    CommandEntry entry(ui, app, std::move(application.dispatcher), window->host_commands());
    window->attach(entry);
    // The page's web process is the longest step of the start: it is started before the window
    // is shown, so that its start overlaps the mapping of the window.
    window->load_page();
    desktop::mark_startup("page asked for");
    window->show();
    // The start-up procedure runs once the event loop turns: the page's process, started above,
    // is answered first, and its calls are held by the entry until the procedure has run.
    ui->post([&application, &app, &entry] {
        run_setup_or_exit(application, app);
        entry.open();
        desktop::mark_startup("core ready");
    });
    gtk_main();
    end_process(0);
}

}  // namespace zv::host
