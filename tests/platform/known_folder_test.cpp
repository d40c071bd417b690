/*
 * Checks that roaming_app_data_folder uses XDG_CONFIG_HOME only when it holds an absolute path,
 * and otherwise falls back to HOME with .config appended. ScopedVariable sets both variables for
 * each case and restores them afterwards, so the test leaves the environment as it found it.
 */
#include "platform/known_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zv::platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // A null value stands for an unset variable, so the nullptr case covers the unset fallback
        // alongside the empty and relative ones.
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, which the string literals
    // here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KnownFolderTest, ConfigHomeWhenAbsoluteElseHomeConfig) {
    const struct {
        const char* config_home;
        const char* expected;
    } cases[] = {
        {"/srv/config", "/srv/config"},
        {"relative/config", "/home/studio/.config"},
        {"", "/home/studio/.config"},
        {nullptr, "/home/studio/.config"},
    };
    const ScopedVariable home("HOME", "/home/studio");
    for (const auto& c : cases) {
        // The scoped variable is destroyed at the end of each iteration, before the next case sets
        // it again.
        const ScopedVariable config("XDG_CONFIG_HOME", c.config_home);
        const auto folder = roaming_app_data_folder();
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, c.expected);
    }
}

}  // namespace
}  // namespace zv::platform
