/*
 * Shared helpers for the benchmark programs: settings read from the environment, generated test
 * files, peer programs started with posix_spawnp and awaited, page-cache flushing and eviction,
 * timing, and printed rows. A benchmark reads its settings, writes its files, hands a list of
 * Contender runs and an untimed reset to alternated_best_seconds, then prints each best time with
 * print_row, the peer's command with print_command and the time ratios with print_ratio. Results
 * are indexed like the contender list, and a missing result prints as failed.
 */
#include "support/bench_support.hpp"

#include "platform/fd.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

// The environment passed to every started program, so peers see the same PATH and settings as the
// benchmark.
extern char** environ;

namespace zv::bench {

namespace {

// The redirections of a program to start, released with the object.
class SpawnActions {
public:
    // Owns a posix_spawn_file_actions_t from init to destroy; copying is deleted so it is
    // destroyed only once.
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    void redirect(int descriptor, const std::filesystem::path& file) {
        // The open happens in the child before the program runs: the file is created with mode
        // 0600 or truncated, write-only, on the given descriptor.
        posix_spawn_file_actions_addopen(&actions_, descriptor, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

}  // namespace

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    // Unset or empty gives the fallback; text without leading digits gives 0, since strtoull then
    // returns 0.
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

int env_rounds(std::uint64_t fallback) {
    // At least one round, so ZV_BENCH_ROUNDS=0 or "abc" still measures once.
    return static_cast<int>(std::max<std::uint64_t>(1, env_number("ZV_BENCH_ROUNDS", fallback)));
}

std::filesystem::path bench_folder() {
    const char* text = std::getenv("ZV_BENCH_DIR");
    return text != nullptr && *text != '\0' ? std::filesystem::path(text) : std::filesystem::temp_directory_path();
}

double seconds_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

double seconds_since(Clock::time_point start) { return seconds_between(start, Clock::now()); }

bool write_random_file(const std::filesystem::path& path, std::uint64_t size, std::mt19937_64& random) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // One block of 131072 words, 1 MiB, refilled from the generator on each pass, so no two blocks
    // repeat and the draws shift every later size the caller takes from the same generator.
    // Example: 2.5 MiB is written as 1 MiB, 1 MiB and 0.5 MiB; size 0 leaves an empty file.
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t left = size; left > 0 && out;) {
        for (auto& word : block) {
            word = random();
        }
        const std::uint64_t bytes = std::min<std::uint64_t>(left, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
        left -= bytes;
    }
    // Closing flushes the stream, so a write error surfaces in the state returned.
    out.close();
    return static_cast<bool>(out);
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The parent folder must already exist; it is not created here.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

bool link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    // A hard link costs no copying; on any error, such as another file system, the file is copied
    // instead. Both fail if the target exists.
    std::filesystem::create_hard_link(from, to, error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(from, to, error);
    }
    return !error;
}

std::vector<std::string> with_paths(std::vector<std::string> command, const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        command.push_back(path.string());
    }
    return command;
}

bool run_program(const std::vector<std::string>& arguments, const ProgramOutput& output) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // The pointers point into arguments' strings and stay valid while arguments lives; the
        // list ends with nullptr as exec requires.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    SpawnActions actions;
    // Standard output always goes to output.standard_output.
    actions.redirect(STDOUT_FILENO, output.standard_output);
    if (output.hide_errors) {
        actions.redirect(STDERR_FILENO, "/dev/null");
    }
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; a start failure counts as a failed run.
    if (posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Success only for a normal exit with status 0; a signal or any other status fails.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::uint64_t> own_peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // The line reads like "VmHWM:  1234 kB"; strtoull skips the spaces, giving 1234 × 1024
            // bytes. No such line gives nullopt.
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;  // given in kB
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> peak_memory_reported_by(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& report) {
    // The program must print its peak in bytes as the first number of its standard output.
    if (!run_program(arguments, {.standard_output = report})) {
        return std::nullopt;
    }
    std::ifstream in(report);
    std::uint64_t bytes = 0;
    if (!(in >> bytes)) {
        return std::nullopt;
    }
    return bytes;
}

void print_peak_memory(const char* name, std::optional<std::uint64_t> bytes, std::uint64_t decode_cap) {
    constexpr double mib = 1024.0 * 1024.0;
    // Example: a 512 MiB cap gives a limit of 576 MiB.
    const double limit = static_cast<double>(decode_cap) / mib + 64.0;
    if (!bytes) {
        std::printf("  peak memory of %s: failed\n", name);
        return;
    }
    const double peak = static_cast<double>(*bytes) / mib;
    std::printf("  peak memory of %s, in a process of its own: %.1f MiB (decode cap + 64 MiB = %.0f MiB: %s)\n", name,
                peak, limit, peak <= limit ? "within" : "OVER");
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    // Splits PATH at each ':'; start may equal the size so a trailing empty entry is tried too.
    // Example "/usr/bin:/bin": end 8 gives /usr/bin, then start 9 and end 13 give /bin, then start
    // 14 ends the loop.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const auto candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        // The first executable candidate wins, as in a shell's search.
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Runs the sync program so pages written before a timed run are not flushed during it.
void flush_dirty_pages() { (void)run_program({"sync"}); }

void evict_file(const std::filesystem::path& path) {
    const zv::platform::Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.valid()) {
        // Dirty pages cannot be dropped: they are written first.
        (void)fdatasync(file.get());
        (void)posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
}

void evict_tree(const std::filesystem::path& folder) {
    for (const auto& file : files_under(folder)) {
        evict_file(file);
    }
}

std::vector<std::string> files_under(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // The first error stops the walk, returning what was found so far.
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->is_regular_file(error)) {
            files.push_back(entry->path().string());
        }
    }
    return files;
}

namespace {

std::string shell_quoted(const std::string& argument) {
    // Arguments made only of these characters print bare; an empty one is quoted, so it still
    // shows.
    const bool plain = !argument.empty() && argument.find_first_not_of(
                                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_-+=./:,%@") == std::string::npos;
    if (plain) {
        return argument;
    }
    // $'…' so that a line feed shows as \n and the line can be pasted into a shell as it is.
    std::string quoted = "$'";
    for (const char c : argument) {
        // Example: it's becomes $'it\'s'.
        quoted += c == '\n' ? std::string("\\n") : c == '\'' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

std::string command_line(const std::vector<std::string>& arguments, std::size_t shown) {
    std::string line;
    // Example: five arguments with shown 3 print "a b c … (2 more)".
    for (std::size_t i = 0; i < arguments.size() && i < shown; ++i) {
        line += (i == 0 ? "" : " ") + shell_quoted(arguments[i]);
    }
    if (arguments.size() > shown) {
        line += formatted(" … (%zu more)", arguments.size() - shown);
    }
    return line;
}

void print_command(const std::vector<std::string>& arguments) {
    std::printf("  peer: %s\n", command_line(arguments).c_str());
}

std::vector<std::optional<double>> alternated_best_seconds(int rounds, const std::vector<Contender>& contenders,
                                                           const std::function<void()>& before_each) {
    // best and failed are indexed like contenders, not by run order.
    std::vector<std::optional<double>> best(contenders.size());
    std::vector<bool> failed(contenders.size(), false);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t step = 0; step < contenders.size(); ++step) {
            // Even rounds run in list order, odd rounds reversed: with three contenders, round 1
            // runs 2, 1, 0, so neither side always comes first after the reset.
            const std::size_t which = round % 2 == 0 ? step : contenders.size() - 1 - step;
            // A contender that failed once is not run again, and its result stays nullopt even
            // after earlier successes.
            if (failed[which]) {
                continue;
            }
            // The reset runs before every timed run and is not timed.
            before_each();
            const auto seconds = seconds_of(contenders[which].run);
            failed[which] = !seconds;
            best[which] = !seconds ? std::nullopt : best[which] ? std::min(*best[which], *seconds) : seconds;
        }
    }
    return best;
}

std::optional<double> seconds_of(const std::function<bool()>& run) {
    const auto start = Clock::now();
    // Only run is timed; a false return gives nullopt.
    if (!run()) {
        return std::nullopt;
    }
    return seconds_since(start);
}

std::optional<double> best_seconds(int rounds, const std::function<void()>& before_each,
                                   const std::function<bool()>& run) {
    std::optional<double> best;
    for (int round = 0; round < rounds; ++round) {
        before_each();
        const auto seconds = seconds_of(run);
        if (!seconds) {
            // One failed round fails the whole measure.
            return std::nullopt;
        }
        best = best ? std::min(*best, *seconds) : *seconds;
    }
    return best;
}

std::optional<double> best_seconds_writing(int rounds, const std::function<void()>& remove_output,
                                           const std::function<bool()>& run) {
    const auto best = best_seconds(
        rounds,
        [&] {
            remove_output();
            flush_dirty_pages();
        },
        run);
    // Removes the output of the last round too, so nothing is left behind.
    remove_output();
    return best;
}

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // A va_list can be read once, so a copy measures the length and the original formats.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // One more byte for the terminator that vsnprintf writes, dropped by pop_back; a negative
    // length from an encoding error leaves an empty string.
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    text.pop_back();
    return text;
}

Rates mib_per_second(std::uint64_t bytes, std::string unit) {
    return [bytes, unit = std::move(unit)](double seconds) {
        // Example: 1 GiB in 2 s gives 512.0.
        return formatted("%8.1f %s", static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds, unit.c_str());
    };
}

void print_row(const char* name, int width, std::optional<double> seconds, const Rates& rates) {
    if (!seconds) {
        // The width pads the name column so the figures of each row line up.
        std::printf("  %-*s failed\n", width, name);
        return;
    }
    std::printf("  %-*s %8.3f s  %s\n", width, name, *seconds, rates(*seconds).c_str());
}

void print_ratio(const char* peer_name, std::optional<double> peer, const char* our_name, std::optional<double> ours,
                 const std::string& note) {
    if (peer && ours) {
        // Above 1 means ours was faster; the note follows two spaces only when present.
        std::printf("  ratio %s / %s: %.2f×%s%s\n", peer_name, our_name, *peer / *ours, note.empty() ? "" : "  ",
                    note.c_str());
    }
}

}  // namespace zv::bench
