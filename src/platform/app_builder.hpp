#pragma once

// Collects what the application is made of, then builds it on the backend
// that the executable is linked with.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace quorvel::platform {

// Called on the main thread of the running instance for each later launch
// of the application, with that launch's arguments (its program path first,
// each as the bytes it was given) and its working folder. It hands its work
// to the runtime and returns: the later launch ends when it has returned.
using SecondInstanceHandler = std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

struct AppSettings {
    std::shared_ptr<StateRegistry> state = std::make_shared<StateRegistry>();
    // The process's own arguments, the program path first.
    std::vector<std::string> args;
    // Set when the single-instance component is registered; without it
    // every launch runs an instance of its own.
    SecondInstanceHandler second_instance;
    Components components;
    CommandHandler commands;
    WindowEventHandler window_events;
    SetupHook setup;
};

class AppBuilder {
public:
    AppBuilder& args(std::vector<std::string> args) {
        settings_.args = std::move(args);
        return *this;
    }
    // The single-instance component: a later launch hands its arguments and
    // working folder over to the running instance and ends.
    AppBuilder& single_instance(SecondInstanceHandler handler) {
        settings_.second_instance = std::move(handler);
        return *this;
    }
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
