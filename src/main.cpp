#include "host/desktop/desktop_host.hpp"

int main() { zv::host::run_desktop(zv::host::minimal_application()); }
