/*
 * Test host entry point: runs the application with every argument after the program name.
 */
#include "app/host_bridge.hpp"
#include "host/testhost/test_host.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    zv::host::run_testhost(zv::app::host_application(), std::vector<std::string>(argv + 1, argv + argc));
}
