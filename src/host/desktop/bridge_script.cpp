#include "host/desktop/bridge_script.hpp"

#include "host/embedded_texts.hpp"

namespace zv::host::desktop {

// Written in TypeScript with the front end and embedded from its build output.
const std::string_view kBridgeScript = generated::kDesktopBridgeScript;

}  // namespace zv::host::desktop
