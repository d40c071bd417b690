#pragma once

// One call of the page to a command, the same for the hosts and for the program: its name, its
// arguments, and the channel through which it is answered exactly once.

#include "json/args.hpp"

#include <expected>
#include <functional>
#include <string>

namespace zv::json {

// A success carries the JSON text of the result; a failure carries one error text.
using Reply = std::expected<std::string, std::string>;

// Answers one call exactly once, from whichever thread ends the command; its delivery takes the
// answer where it must go (a host posts it to its UI thread). Move-only. Answers after the first
// are ignored; a channel dropped without an answer answers with an error, so that the page never
// waits for ever.
class ReplyChannel {
public:
    using Delivery = std::move_only_function<void(Reply)>;

    ReplyChannel(std::string command, Delivery delivery);
    ReplyChannel(ReplyChannel&& other) noexcept;
    ReplyChannel& operator=(ReplyChannel&& other) noexcept;
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;
    ~ReplyChannel();

    void answer(Reply reply);
    // `json_text` must be one complete JSON value.
    void resolve(std::string json_text) { answer(Reply(std::move(json_text))); }
    void reject(std::string error_text) { answer(std::unexpected(std::move(error_text))); }

    // Lets the call go without any answer (a name the program does not know: the host answers).
    void release() noexcept;

    bool answered() const noexcept { return !delivery_; }
    const std::string& command() const noexcept { return command_; }

private:
    void answer_if_forgotten() noexcept;

    std::string command_;
    Delivery delivery_;
};

// A result that its body has already written as JSON text; it is passed on unchanged.
struct JsonText {
    std::string text;
};

struct CommandCall {
    std::string name;
    Payload payload;
    ReplyChannel reply;
};

}  // namespace zv::json
