#pragma once

#include <webkit2/webkit2.h>

namespace zv::host::desktop {

// The page is French whatever the system's language: its date fields read day/month/year, and
// its own dates and numbers are written the French way. The web view takes its language from this
// list, not from the process's locale, which a system may not even have in French.
void speak_french_in_pages(WebKitWebContext* context);

}  // namespace zv::host::desktop
