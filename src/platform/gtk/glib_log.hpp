#pragma once

// The records that GLib, GTK and WebKit make in this process, handed to the
// logging facade: criticals and errors as ERROR, warnings as WARN, messages
// as INFO. GLib's info and debug records stay with GLib's own writer, which
// drops them unless G_MESSAGES_DEBUG asks for them.

namespace quorvel::platform::gtk {

// Installs the process's GLib log writer; later calls do nothing. Call it
// before GTK starts, so that its start-up records are caught too.
void route_glib_log() noexcept;

// Ends start-up. Until the shell's log is set up, records also go to
// standard error at once, and the first of them are held; this hands the
// held ones to the facade, which writes them if the log is there, and from
// now on records that the facade does not take go to standard error only.
void release_start_up_glib_records() noexcept;

}  // namespace quorvel::platform::gtk
