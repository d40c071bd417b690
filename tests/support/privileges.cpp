/*
 * Test helpers for permission checks. One runs a check in a forked child stripped of root's
 * rights, and one makes a folder that only its owner may read and pass.
 */
#include "support/privileges.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace zv::test {

bool holds_without_privileges(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed before the user, because once the user is no longer root, setgid
        // would be refused.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Exit code 2, from failing to drop rights, and a child killed by a signal both count as the
    // check not holding.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::filesystem::path make_read_only_folder(const std::filesystem::path& parent, std::string_view name) {
    using std::filesystem::perms;
    const perms read_and_pass = perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    // The parent is opened for reading and passing so that a child without privileges reaches the
    // folder and is refused only inside it.
    std::filesystem::permissions(parent, perms::owner_all | read_and_pass);
    auto folder = parent / name;
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | read_and_pass);
    return folder;
}

}  // namespace zv::test
