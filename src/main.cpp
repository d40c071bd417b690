/*
 * Starts the desktop host with the application that the app bridge supplies.
 */
#include "app/host_bridge.hpp"
#include "host/desktop/desktop_host.hpp"

int main() { zv::host::run_desktop(zv::app::host_application()); }
