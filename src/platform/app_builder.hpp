#pragma once

// Collects what the application is made of, then builds it on the backend
// that the executable is linked with.

#include <memory>

#include "platform/app.hpp"

namespace quorvel::platform {

struct AppSettings {
    std::shared_ptr<StateRegistry> state = std::make_shared<StateRegistry>();
    Components components;
    CommandHandler commands;
    WindowEventHandler window_events;
    SetupHook setup;
};

class AppBuilder {
public:
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        settings_.state->manage(std::move(value));
        return *this;
    }
    // The updater, with the settings of the context.
    AppBuilder& updater() {
        settings_.components.updater = true;
        return *this;
    }
    AppBuilder& file_dialogs() {
        settings_.components.file_dialogs = true;
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler) {
        settings_.commands = std::move(handler);
        return *this;
    }
    AppBuilder& on_window_event(WindowEventHandler handler) {
        settings_.window_events = std::move(handler);
        return *this;
    }
    AppBuilder& setup(SetupHook hook) {
        settings_.setup = std::move(hook);
        return *this;
    }

    // Implemented by the backend linked into the executable.
    Result<std::unique_ptr<App>> build(Context context) &&;

private:
    AppSettings settings_;
};

}  // namespace quorvel::platform
