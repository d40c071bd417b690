#pragma once

// A set-up application on real disk and the means to call its commands as the page does.

#include "app/command_context.hpp"
#include "app/command_runner.hpp"
#include "json/args.hpp"
#include "support/temp_dir.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::app::test {

// The answers that reach one call's channel, and the thread each came from.
class Answers {
public:
    json::ReplyChannel::Delivery delivery();
    // Waits, without limit, for the first answer.
    CommandReply wait();
    std::size_t count();
    std::thread::id answering_thread();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<CommandReply> replies;
        std::thread::id thread;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

struct Dispatched {
    bool handled = false;
    std::optional<CommandReply> reply;  // none for a declined call
    std::size_t answers = 0;
};

// Dispatches one call; for a handled call, waits for its answer.
Dispatched dispatch(const CommandContext& context, std::string name, json::Payload payload);
// The same with the payload given as JSON text.
Dispatched dispatch(const CommandContext& context, std::string name, std::string_view payload_json);

json::Payload json_payload(std::string_view text);

// A context without any managed state, as before setup.
CommandContext bare_context();

// An application set up in a data folder of its own.
class Studio {
public:
    Studio();

    CommandReply call(std::string name, std::string_view payload_json = "{}");

    // Poisons the catalogue lock as a holder that fails inside it would.
    void poison_catalogue();

    zv::test::TempDir dir;
    CommandContext context;
};

// Sets an environment variable for the life of the object, then puts the previous value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

}  // namespace zv::app::test
