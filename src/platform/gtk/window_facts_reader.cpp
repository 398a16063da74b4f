/*
 * Takes a snapshot of a window, its theme, the monitors and the pointer, converted to physical
 * pixels. GTK and GDK answer in logical units with a whole-number scale, so each coordinate and
 * size is multiplied on its way into the facts. The window, its view and the pointer use the
 * window's scale, while each monitor uses its own. `read_window_facts` fills in the window's part
 * first and then has `read_display` add the monitors and the pointer to the same object.
 */
#include "platform/gtk/window_facts_reader.hpp"

#include <string_view>

namespace quorvel::platform::gtk {
namespace {

// At scale 2 the logical point (100, 50) becomes (200, 100); at scale 1 nothing changes.
PhysicalPosition physical_position(int x, int y, int scale) { return {x * scale, y * scale}; }

PhysicalSize physical_size(int width, int height, int scale) { return {width * scale, height * scale}; }

Monitor read_monitor(GdkMonitor* monitor) {
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    GdkRectangle work_area;
    gdk_monitor_get_workarea(monitor, &work_area);
    // The model may be unknown and null. That stays an absent name, so callers can tell it from an
    // empty one.
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{.name = model != nullptr ? std::optional<std::string>(model) : std::nullopt,
                   .position = physical_position(geometry.x, geometry.y, scale),
                   .size = physical_size(geometry.width, geometry.height, scale),
                   .work_area_position = physical_position(work_area.x, work_area.y, scale),
                   .work_area_size = physical_size(work_area.width, work_area.height, scale),
                   .scale_factor = static_cast<double>(scale)};
}

// Dark when the desktop asks applications for their dark variant, or its
// theme is a dark one.
Theme read_theme(GtkWidget* widget) {
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    // The theme name comes back as a copy that the caller must free. The closing null ends the
    // list of properties.
    g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    const std::string_view name = theme_name != nullptr ? theme_name : "";
    // "Adwaita-dark" and "Adwaita:dark" count as dark, plain "Adwaita" does not, and the match is
    // case-sensitive. `name` only points into `theme_name`, so this must be settled before the
    // g_free.
    const bool dark = prefer_dark == TRUE || name.ends_with("-dark") || name.ends_with(":dark");
    g_free(theme_name);
    return dark ? Theme::Dark : Theme::Light;
}

void read_display(GdkDisplay* display, GdkWindow* window, int scale, WindowFacts& facts) {
    // Null when no primary monitor is configured. No monitor in the loop then matches, and the
    // index keeps its initial value, as it does for `current` when there is no window surface yet.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    GdkMonitor* current = window != nullptr ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        // The size before the push_back is the index this monitor is about to get: with two
        // already stored it is 2. Both comparisons must therefore stay above the push_back.
        if (monitor == primary) facts.primary_monitor = facts.monitors.size();
        if (monitor == current) facts.current_monitor = facts.monitors.size();
        facts.monitors.push_back(read_monitor(monitor));
    }
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // A display may have no seat, or a seat no pointer; the cursor position is then left unset.
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer != nullptr) {
        GdkScreen* screen = nullptr;
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, &screen, &x, &y);
        if (screen != nullptr) facts.cursor_position = physical_position(x, y, scale);
    }
}

}  // namespace

WindowFacts read_window_facts(GtkWindow* window, GtkWidget* web_view) {
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    WindowFacts facts;
    const char* title = gtk_window_get_title(window);
    facts.title = title != nullptr ? title : "";
    facts.scale_factor = scale;

    // Before it is shown the window has no place and no frame of its own.
    GdkWindow* surface = gtk_widget_get_window(widget);
    // With a surface, the origin and size describe the area inside the frame, and the frame
    // extents include the window manager's decorations.
    if (surface != nullptr) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(surface, &x, &y);
        facts.inner_position = physical_position(x, y, scale);
        facts.inner_size = physical_size(gdk_window_get_width(surface), gdk_window_get_height(surface), scale);
        GdkRectangle frame;
        gdk_window_get_frame_extents(surface, &frame);
        facts.outer_position = physical_position(frame.x, frame.y, scale);
        facts.outer_size = physical_size(frame.width, frame.height, scale);
        const GdkWindowState state = gdk_window_get_state(surface);
        facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        facts.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    } else {
        // Without a surface GTK knows only the size the window is to have, which serves as both
        // inner and outer size. The positions and state flags keep their initial values.
        int width = 0;
        int height = 0;
        gtk_window_get_size(window, &width, &height);
        facts.inner_size = facts.outer_size = physical_size(width, height, scale);
    }
    GtkAllocation view;
    // This position is measured inside the window, unlike the inner and outer positions, which are
    // on the screen.
    gtk_widget_get_allocation(web_view, &view);
    facts.webview_position = physical_position(view.x, view.y, scale);
    facts.webview_size = physical_size(view.width, view.height, scale);

    facts.maximized = gtk_window_is_maximized(window) == TRUE;
    facts.focused = gtk_window_is_active(window) == TRUE;
    facts.decorated = gtk_window_get_decorated(window) == TRUE;
    facts.resizable = gtk_window_get_resizable(window) == TRUE;
    // GTK maximizes what it lets resize, and minimizes every normal window.
    facts.maximizable = facts.resizable;
    facts.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
    facts.closable = gtk_window_get_deletable(window) == TRUE;
    // Tells whether the window has been shown, not whether it can be seen: a minimized one still
    // counts as visible.
    facts.visible = gtk_widget_get_visible(widget) == TRUE;
    facts.enabled = gtk_widget_get_sensitive(widget) == TRUE;
    facts.theme = read_theme(widget);
    read_display(gtk_widget_get_display(widget), surface, scale, facts);
    return facts;
}

}  // namespace quorvel::platform::gtk
