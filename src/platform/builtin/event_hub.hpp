#pragma once

// Events between pages and the shell: the listeners that pages registered,
// and the bodies of the commands that add and remove them. A listener
// belongs to the window and the page origin that registered it; an event
// reaches it as a "quorvel:event" DOM event on its document, whose detail is
// the JSON text {event, id, payload}.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/builtin/areas.hpp"

namespace quorvel::platform::builtin {

class EventHub {
public:
    struct Listener {
        std::uint64_t id = 0;
        std::string event;
        std::string window;
        std::string page_url;
    };

    std::uint64_t listen(std::string event, std::string window, std::string page_url);
    void unlisten(std::string_view event, std::uint64_t id);
    // The listeners of `event`; with `window`, only those of that window.
    std::vector<Listener> listeners(std::string_view event, std::optional<std::string_view> window) const;

private:
    mutable std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::vector<Listener> listeners_;
};

// {event}: registers a listener of the calling page; answers its id.
Result<nlohmann::json> listen(App& app, const PageCall& call);
// {event, id}: removes that listener, if it is still there.
Result<nlohmann::json> unlisten(App& app, const PageCall& call);

}  // namespace quorvel::platform::builtin
