#pragma once

// Opening a prepared client message: a WhatsApp chat link, an SMS link or a telephone link, handed
// to the system's handler. The program never sends anything itself; it only refuses every other
// kind of link, so that a text from the page can never make the system open a web page, a file or
// a program.

#include <expected>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kLinkNotAllowedMessage = "Lien non autorisé (seuls WhatsApp/SMS/téléphone).";
inline constexpr std::string_view kLinkInvalidMessage = "Lien invalide.";

// The forms accepted, matched byte for byte at the start of the link.
inline constexpr std::string_view kWhatsappChatPrefix = "https://wa.me/";
inline constexpr std::string_view kWhatsappSendPrefix = "https://api.whatsapp.com/send";
inline constexpr std::string_view kSmsPrefix = "sms:";
inline constexpr std::string_view kTelephonePrefix = "tel:";

// Checks a link and gives the text to hand over: refused unless it begins with one of the four
// forms, then refused when it holds a control character (below U+0020, or U+007F to U+009F). In the
// link given back, the phone number keeps only "+" and digits (after percent-decoding), so that a
// number typed with other characters cannot add parameters or change what the handler does; the
// rest of the link is unchanged. The phone number is, for a chat, SMS or telephone link, what lies
// between the form and the last "?" (or the end), and for a send link the value of its "phone"
// parameter. A number that is not empty but holds no digit ("tel:abc") is refused as an invalid link.
std::expected<std::string, std::string> prepare_message_link(std::string_view url);

// The blocking part: hands the link to the system's opener and waits until it has been passed on.
std::expected<void, std::string> open_link_with_system_handler(std::string_view link);

// The command `open_message_link`: checks the link, then opens it on the blocking pool and waits.
// Gives the refusal, the opener's error text, or the runtime's text of a failed blocking task.
std::expected<void, std::string> open_message_link(std::string_view url);

}  // namespace zv::commands
