#pragma once

// Reads a window's facts from GTK and GDK.

#include <gtk/gtk.h>

#include "platform/window_facts.hpp"

namespace quorvel::platform::gtk {

// Main thread. `web_view` is the window's one child.
WindowFacts read_window_facts(GtkWindow* window, GtkWidget* web_view);

}  // namespace quorvel::platform::gtk
