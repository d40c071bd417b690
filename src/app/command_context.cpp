/*
 * Gives one event bus per process; a static local makes its first construction thread-safe.
 */
#include "app/command_context.hpp"

namespace zv::app {

runtime::EventBus& process_event_bus() {
    static auto* const kBus = new runtime::EventBus();
    return *kBus;
}

}  // namespace zv::app
