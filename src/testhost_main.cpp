#include "app/host_bridge.hpp"
#include "host/testhost/test_host.hpp"

int main() { zv::host::run_testhost(zv::app::host_application()); }
