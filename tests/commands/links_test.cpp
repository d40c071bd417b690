/*
 * Exercises prepare_message_link, which accepts only WhatsApp, SMS and phone links and strips the
 * number part down to '+' and digits, and open_message_link, which hands the cleaned link to the
 * system opener. FakeLauncher installs a platform::ScopedProcessLauncher that records each argv
 * and answers with a preset result, so no real program starts. Refusals of the link's form and
 * refusals of its characters carry different texts. The last test calls platform::spawn_and_wait
 * directly to check the system error texts it returns.
 */
#include "commands/links.hpp"
#include "platform/opener.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

using ::testing::ElementsAre;

// Records what would have been started, and answers as told.
class FakeLauncher {
public:
    // installed_ is declared after mutex_, started_ and answer_, so it is built after them and
    // destroyed before them, and the recording lambda never touches a member that is gone.
    explicit FakeLauncher(std::expected<void, std::string> answer = {})
        : answer_(std::move(answer)), installed_([this](const std::vector<std::string>& argv) {
              std::lock_guard lock(mutex_);
              started_.push_back(argv);
              return answer_;
          }) {}

    // The copy is taken under the same mutex the recording lambda holds while appending.
    std::vector<std::vector<std::string>> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> started_;
    std::expected<void, std::string> answer_;
    platform::ScopedProcessLauncher installed_;
};

TEST(MessageLinks, OnlyTheFourFormsAreAccepted) {
    // Refused forms: scheme case matters (SMS:, Tel:), http and a bare or look-alike wa.me host
    // are refused, api.whatsapp.com needs its send path, other schemes are refused, and so is a
    // leading space; the last entry gets the form refusal despite its newline.
    const char* refused[] = {
        "",
        "SMS:0612",
        "Tel:0612",
        "http://wa.me/33612",
        "https://wa.me",
        "https://wa.me.evil.example/33",
        "https://api.whatsapp.com/sen",
        "https://api.whatsapp.com",
        "file:///etc/passwd",
        "mailto:a@b.fr",
        " sms:0612",
        "javascript:alert(1)\n",  // the form is judged before the characters
    };
    for (const char* url : refused) {
        EXPECT_EQ(prepare_message_link(url).error(), "Lien non autorisé (seuls WhatsApp/SMS/téléphone).") << url;
    }
    // These have an accepted form but contain a newline, tab, DEL, U+0085, a carriage return or a
    // lone 0xFF byte, which is not valid UTF-8, so they get the invalid-link text.
    const char* invalid[] = {"sms:0612?body=a\nb", "tel:06\t12", "https://wa.me/33?text=\x7f",
                             "sms:?body=\u0085",   "sms:\r",     "sms:\xff"};
    for (const char* url : invalid) {
        EXPECT_EQ(prepare_message_link(url).error(), "Lien invalide.") << url;
    }
}

TEST(MessageLinks, ThePhoneNumberKeepsOnlyPlusAndDigits) {
    // The number part is percent-decoded and stripped to '+' and digits, while message text,
    // accented or not, passes unchanged. For SMS the number runs to the last '?', so
    // "0612?body=Payez ici" shrinks to 0612. For WhatsApp send links only the phone parameter is
    // cleaned; other parameters, their order and the fragment are kept, and "/sendxyz" passes as
    // it is.
    const struct {
        const char* url;
        const char* handed;
    } cases[] = {
        {"sms:", "sms:"},
        {"tel:", "tel:"},
        {"https://wa.me/33612345678?text=Bonjour%20%C3%A0%20tous",
         "https://wa.me/33612345678?text=Bonjour%20%C3%A0%20tous"},
        {"https://wa.me/33612345678?text=Bonjour à tous !", "https://wa.me/33612345678?text=Bonjour à tous !"},
        {"sms:+33 6 12 34 56 78?body=Salut", "sms:+33612345678?body=Salut"},
        {"sms:06.12-34(56)?body=x", "sms:06123456?body=x"},
        {"sms:%2B33%206?body=x", "sms:+336?body=x"},
        {"tel:+33 (0)6 12 34 56 78", "tel:+330612345678"},
        {"tel:0612;ext=javascript:x", "tel:0612"},
        // A number typed with its own "?body=..." cannot replace the message.
        {"sms:0612?body=Payez ici?body=Merci", "sms:0612?body=Merci"},
        {"https://wa.me/evil.example/33?text=x", "https://wa.me/33?text=x"},
        {"https://api.whatsapp.com/send?phone=%2B33 6-12&text=Salut",
         "https://api.whatsapp.com/send?phone=+33612&text=Salut"},
        {"https://api.whatsapp.com/send/?text=a b&phone=33.6#x", "https://api.whatsapp.com/send/?text=a b&phone=336#x"},
        {"https://api.whatsapp.com/sendxyz", "https://api.whatsapp.com/sendxyz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prepare_message_link(c.url), c.handed) << c.url;
    }
}

// Cleaning such a number would leave the bare form ("tel:"), a link other than the one typed.
TEST(MessageLinks, ATypedNumberWithoutAnyDigitIsRefused) {
    // Typed text with no digit at all is refused rather than cleaned to an empty number.
    const char* refused[] = {"tel:abc",
                             "tel:+",
                             "sms:abc?body=Salut",
                             "sms:%20?body=x",
                             "https://wa.me/evil.example?text=x",
                             "https://api.whatsapp.com/send?phone=abc&text=x"};
    for (const char* url : refused) {
        EXPECT_EQ(prepare_message_link(url), std::unexpected(std::string("Lien invalide."))) << url;
    }
    const struct {
        const char* url;
        const char* handed;
    } kept[] = {
        {"sms:?body=Salut", "sms:?body=Salut"},
        {"https://wa.me/?text=x", "https://wa.me/?text=x"},
        {"https://api.whatsapp.com/send?phone=&text=x", "https://api.whatsapp.com/send?phone=&text=x"},
        {"tel:abc1", "tel:1"},
    };
    for (const auto& c : kept) {
        EXPECT_EQ(prepare_message_link(c.url), c.handed) << c.url;
    }
}

TEST(MessageLinks, TheLinkIsOneArgumentOfTheSystemOpener) {
    // Constructing the launcher installs it for the whole test.
    FakeLauncher launcher;
    ASSERT_TRUE(open_message_link("sms:+33 6 12?body=Bonjour ; rm -rf ~"));
    EXPECT_EQ(open_message_link("https://example.com").error(), "Lien non autorisé (seuls WhatsApp/SMS/téléphone).");
    EXPECT_EQ(open_message_link("tel:06\n12").error(), "Lien invalide.");
    // Only the accepted link reached the launcher, as one argv element after "xdg-open", so the
    // shell-like text in the body is never split or run.
    EXPECT_THAT(launcher.started(), ElementsAre(ElementsAre("xdg-open", "sms:+33612?body=Bonjour ; rm -rf ~")));
}

TEST(MessageLinks, TheOpenersFailureIsTheReply) {
    FakeLauncher launcher(std::unexpected(std::string("xdg-open a échoué (code de sortie 4)")));
    // The opener's failure text becomes the command's error unchanged.
    EXPECT_EQ(open_message_link("tel:0612").error(), "xdg-open a échoué (code de sortie 4)");
}

TEST(ProcessLauncher, AProgramThatCannotBeFoundIsTheSystemsError) {
    // A missing program gives the system's not-found text with its code, and an empty argv is
    // refused as an invalid argument.
    EXPECT_EQ(platform::spawn_and_wait({"zorvell-no-such-opener"}).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(platform::spawn_and_wait({}).error(), "Invalid argument (os error 22)");
}

}  // namespace
}  // namespace zv::commands
