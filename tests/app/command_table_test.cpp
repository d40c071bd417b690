/*
 * Checks the command table and the TypeScript contract written from it. Every entry must be found
 * by its own name, and no name may appear twice. Managed (long) entries have no direct handler and
 * are exactly the ones the runner finds. The contract file committed for the front end must equal
 * `write_command_contract`'s output byte for byte. `TypeScriptTypes` marks a key optional
 * depending on the direction in which its record is used.
 */
#include "app/command_contract.hpp"
#include "app/command_table.hpp"
#include "json/field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::app::test {
namespace {

// Gathers the names of every entry of one kind, in table order.
std::vector<std::string_view> names_of_kind(CommandKind kind) {
    std::vector<std::string_view> names;
    for (const CommandEntry& entry : command_table()) {
        if (entry.kind == kind) {
            names.push_back(entry.name);
        }
    }
    return names;
}

TEST(CommandTable, HoldsEveryCommandOnceAndTheLongOnesAsTheRunnerReadsThem) {
    std::vector<std::string_view> all;
    for (const CommandEntry& entry : command_table()) {
        all.push_back(entry.name);
        // This ties the two facts both ways: a managed entry has a null handler, and every other
        // kind has one.
        EXPECT_EQ(entry.handler == nullptr, entry.kind == CommandKind::managed) << entry.name;
        // The lookup must return the table entry itself, not an equal copy.
        EXPECT_EQ(find_command(entry.name), &entry);
    }
    // Sorting puts equal names side by side, so `adjacent_find` catches any repeated name.
    std::ranges::sort(all);
    EXPECT_EQ(std::ranges::adjacent_find(all), all.end()) << "a name listed twice";
}

TEST(CommandTable, LongCommandsAreNeverCalledDirectlyAndOnlyTheyReachTheRunner) {
    for (const CommandEntry& entry : command_table()) {
        const bool managed = entry.kind == CommandKind::managed;
        // Only directly callable entries count as command names, so a long command cannot be
        // invoked by its bare name.
        EXPECT_EQ(is_command_name(entry.name), !managed) << entry.name;
        EXPECT_EQ(find_long_command(entry.name) != nullptr, managed) << entry.name;
        if (managed) {
            EXPECT_EQ(find_long_command(entry.name)->name, entry.name);
            EXPECT_NE(find_long_command(entry.name)->run, nullptr) << entry.name;
        }
    }
    // The long-command lookup is exact: a case change, a trailing space, a direct command and the
    // empty name all miss.
    for (const char* name : {"Run_backup", "run_backup ", "ping", ""}) {
        EXPECT_EQ(find_long_command(name), nullptr) << name;
    }
    EXPECT_TRUE(find_long_command("scan_media_folder")->requires_project);
    EXPECT_FALSE(find_long_command("list_folder_images")->requires_project);
}

TEST(CommandContract, TheFrontEndsContractIsTheOneWrittenFromTheTable) {
    // The path comes from the build. Binary mode keeps line endings intact, so the comparison is
    // byte for byte.
    std::ifstream in(ZV_COMMAND_CONTRACT, std::ios::binary);
    ASSERT_TRUE(in) << ZV_COMMAND_CONTRACT;
    const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(committed, write_command_contract())
        << "run the build (zv-command-contract rewrites the file) and commit the result";
}

TEST(CommandContract, NamesArgumentsInReadingOrderAndTheirOptionality) {
    const std::string contract = write_command_contract();
    // Each line is matched as a substring with its exact indentation. `?` marks a key the page may
    // omit when sending. Result records show no `?`, because the core writes every key.
    for (const std::string_view line : {
             "  list_project_operations: { projectId: string; limit?: number | null; offset?: number | null; };",
             "  run_backup: { source: string; destinations: string[]; projectId?: string | null; };",
             "  ping: Record<string, never>;",
             "  get_media_thumbnail: string | null;",
             "  run_backup: \"managed\",",
             "  get_media_thumbnail: \"asynchronous\",",
             "  run_backup: BackupSummary;",
             "  journalPath: string | null;",
             "  list_removable_volumes: RemovableVolume[];",
             "  \"backup://progress\": ProgressPayload;",
             "  \"app-update-progress\": UpdateProgress;",
         }) {
        EXPECT_NE(contract.find(line), std::string::npos) << line;
    }
}

struct Note {
    std::optional<std::string> text;

    static constexpr std::string_view json_name = "Note";
    static constexpr auto json_fields = std::make_tuple(json::field<&Note::text>("text"));
};

// The core writes every key of what it sends; only what the page sends may leave keys out.
TEST(CommandContract, LeavesOutOnlyTheKeysThatThePageMayLeaveOut) {
    TypeScriptTypes types;
    // A record first met in the written direction gets a required key: the value may be null, but
    // the key is always present.
    EXPECT_EQ(types.of<std::vector<Note>>(Direction::written), "Note[]");
    EXPECT_EQ(types.interfaces().at("Note"), "  text: string | null;\n");
    EXPECT_EQ(types.of<Note>(Direction::read), "Note");
    // The same record later used as input rewrites its cached interface with `text?`.
    EXPECT_EQ(types.interfaces().at("Note"), "  text?: string | null;\n");
    EXPECT_EQ(types.of<Note>(Direction::written), "Note");
    // A later written use does not make the key required again. Once any direction may omit the
    // key, it stays optional for all uses.
    EXPECT_EQ(types.interfaces().at("Note"), "  text?: string | null;\n");
}

// The page reads a long command's result back from its operation: the contract types it as the
// record the body gives.
TEST(CommandContract, TypesEveryLongCommandsResultAsItsRecord) {
    TypeScriptTypes types;
    for (const std::string_view name : names_of_kind(CommandKind::managed)) {
        // A result typed "unknown" would leave the page without a record to read the operation's
        // outcome into.
        EXPECT_NE(find_command(name)->shape(name, types).result, "unknown") << name;
    }
}

}  // namespace
}  // namespace zv::app::test
