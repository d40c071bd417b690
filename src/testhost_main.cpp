#include "host/testhost/test_host.hpp"

int main() { zv::host::run_testhost(zv::host::minimal_application()); }
