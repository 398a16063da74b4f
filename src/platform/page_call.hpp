#pragma once

// One page-command call as the page-command layer delivers it, and the
// channel that answers it.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/window.hpp"

namespace quorvel::platform {

// Answers one call exactly once, from any thread. Later answers are ignored;
// a call nobody answers simply never settles in the page.
class Reply {
public:
    using Sink = std::function<void(bool ok, nlohmann::json value)>;

    Reply() = default;
    explicit Reply(Sink sink);

    void resolve(nlohmann::json value) const { send(true, std::move(value)); }
    // A failure reaches the page as a JSON string holding its text.
    void reject(const std::string& text) const { send(false, nlohmann::json(text)); }

private:
    void send(bool ok, nlohmann::json value) const;
    struct State;
    std::shared_ptr<State> state_;
};

struct PageCall {
    std::string command;
    // The arguments object; null when the page passed none.
    nlohmann::json args;
    // The window whose web view made the call; null when that web view
    // belongs to no web-view window.
    WindowPtr window;
    std::string webview_label;
    // The address of the document that made the call (not the web view's
    // address of the moment, which may already name the next page).
    std::string page_url;
    Reply reply;
};

// The text with which calls fail whose web view is in no web-view window.
inline constexpr const char* kNotAWebviewWindow = "calling webview is not part of a webview window";

}  // namespace quorvel::platform
