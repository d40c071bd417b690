#include "app/command_context.hpp"

namespace zv::app {

runtime::EventBus& process_event_bus() {
    static auto* const bus = new runtime::EventBus();
    return *bus;
}

}  // namespace zv::app
