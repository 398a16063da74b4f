/*
 * Describes the window labelled "main", which shows the packaged index.html under its own
 * navigation rule, and returns the platform's result, failure included.
 */
#include "lib/main_window.hpp"

#include "lib/window_rules.hpp"

namespace quorvel {

platform::Result<platform::WindowPtr> create_main_window(platform::App& app,
                                                         std::optional<std::filesystem::path> downloads) {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.address = platform::LocalPage{"index.html"};
    apply_window_settings(spec, &main_navigation_allowed, std::move(downloads));
    return app.build_window(std::move(spec));
}

}  // namespace quorvel
