/*
 * Sets the web context's preferred languages to French of France, then generic French.
 */
#include "host/desktop/page_language.hpp"

namespace zv::host::desktop {

void speak_french_in_pages(WebKitWebContext* context) {
    const char* const languages[] = {"fr-FR", "fr", nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
}

}  // namespace zv::host::desktop
