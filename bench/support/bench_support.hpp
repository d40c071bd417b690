#pragma once

// What every benchmark program needs around the code it measures: its settings from the
// environment, a folder for its files, files of random bytes, the peer programs it compares with,
// timings, and the lines of figures it prints.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zv::bench {

using Clock = std::chrono::steady_clock;

// A whole number from the environment; the fallback when the variable is unset or empty.
std::uint64_t env_number(const char* name, std::uint64_t fallback);

// ZV_BENCH_ROUNDS, at least one.
int env_rounds(std::uint64_t fallback);

// ZV_BENCH_DIR, or the system's temporary folder.
std::filesystem::path bench_folder();

double seconds_between(Clock::time_point start, Clock::time_point end);
double seconds_since(Clock::time_point start);

// Random bytes, so that no file system can store the file sparsely or compress it. Creates the
// parent folders; gives whether every byte was written.
bool write_random_file(const std::filesystem::path& path, std::uint64_t size, std::mt19937_64& random);

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The same bytes at `to` as at `from`, for the many equal files of a large folder: a hard link, or a
// copy where the file system refuses links. False when neither could be made.
bool link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// The command line followed by every path, as one process's arguments.
std::vector<std::string> with_paths(std::vector<std::string> command, const std::vector<std::filesystem::path>& paths);

// Where a peer program's output goes. Its errors stay on the terminal unless hidden: a copy that
// fails should say why, but a decoder's warnings about every file would bury the figures.
struct ProgramOutput {
    std::filesystem::path standard_output = "/dev/null";
    bool hide_errors = false;
};

// Runs a program found on PATH (or given by its path) and waits for it; gives whether it exited
// with 0.
bool run_program(const std::vector<std::string>& arguments, const ProgramOutput& output = {});

// The peak resident memory of this process so far, in bytes (VmHWM).
std::optional<std::uint64_t> own_peak_memory();

// Runs a program that prints its own peak memory in bytes (own_peak_memory) on its standard output,
// which goes to the report file, and gives that figure; nothing when it failed. The figure comes from
// the program itself: the rusage of a spawned child also counts its parent's memory, shared until
// the exec.
std::optional<std::uint64_t> peak_memory_reported_by(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& report);

// "  peak memory of NAME, in a process of its own: X MiB (decode cap + 64 MiB = Y MiB: within)".
void print_peak_memory(const char* name, std::optional<std::uint64_t> bytes, std::uint64_t decode_cap);

// The program's path when PATH has it.
std::optional<std::filesystem::path> find_program(const std::string& name);

// Runs sync, so that dirty pages of an earlier run are not written inside the next timing.
void flush_dirty_pages();

// Drops the file's pages from the page cache (its dirty pages written first), so that the next read
// comes from the device, as from a card just inserted. Needs no privilege. A file system that keeps
// its files only in memory (tmpfs) keeps them there: the figures then show memory, not a device.
void evict_file(const std::filesystem::path& path);

// The same for every regular file under the folder.
void evict_tree(const std::filesystem::path& folder);

// Every regular file under the folder, in the order of the walk.
std::vector<std::string> files_under(const std::filesystem::path& folder);

// The command as a user would type it, arguments quoted where the shell needs it; after the first
// `shown` arguments the rest is summed up as "… (N more)".
std::string command_line(const std::vector<std::string>& arguments, std::size_t shown = 12);

// "  peer: COMMAND" on a line of its own, for each command a figure comes from.
void print_command(const std::vector<std::string>& arguments);

// One of the ways a benchmark compares: its name and one run, which gives whether it succeeded.
struct Contender {
    std::string name;
    std::function<bool()> run;
};

// Runs every contender once per round, the order reversed every other round, so that none always
// runs first or last (after a cooler processor or another's writes); `before_each` runs before every
// run, outside its timing (removing outputs, evicting inputs). The best seconds of each contender, in
// their order; nothing for a contender as soon as one of its runs fails.
std::vector<std::optional<double>> alternated_best_seconds(int rounds, const std::vector<Contender>& contenders,
                                                           const std::function<void()>& before_each);

// The seconds of one run; nothing when it failed.
std::optional<double> seconds_of(const std::function<bool()>& run);

// The best of the rounds, in seconds; nothing as soon as a run fails. `before_each` runs before
// every round, outside the timing.
std::optional<double> best_seconds(int rounds, const std::function<void()>& before_each,
                                   const std::function<bool()>& run);

// The same for a run that writes files: `remove_output` clears them before each round and after
// the last, and the dirty pages are flushed before each timing.
std::optional<double> best_seconds_writing(int rounds, const std::function<void()>& remove_output,
                                           const std::function<bool()>& run);

// printf into a string.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a row shows after its seconds, computed from them.
using Rates = std::function<std::string(double seconds)>;

// "  1234.5 MiB/s" of the given bytes; `unit` replaces "MiB/s".
Rates mib_per_second(std::uint64_t bytes, std::string unit = "MiB/s");

// One line of a table: the name in a column of `width`, the seconds, then the rates; "failed" in
// place of the figures when the run failed.
void print_row(const char* name, int width, std::optional<double> seconds, const Rates& rates);

// "ratio PEER / OURS: 1.23×" when both ran, then the note if any.
void print_ratio(const char* peer_name, std::optional<double> peer, const char* our_name, std::optional<double> ours,
                 const std::string& note = {});

}  // namespace zv::bench
