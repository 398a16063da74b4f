/*
 * Reports a web view's downloads to its window's hook. Each watched download carries a small
 * record that its signal handlers share: the destination handler asks the hook where to save, the
 * failure handler only sets a flag, and the finish handler reports the end with that flag. A
 * window that is gone by then is simply not told.
 */
#include "platform/gtk/downloads.hpp"

#include <filesystem>
#include <string>

#include "platform/gtk/web_view_window.hpp"

namespace quorvel::platform::gtk {
namespace {

// Owned by the download object, which outlives its own signal handlers.
struct DownloadWatch {
    // Weak, so that a running download doesn't keep its window alive.
    std::weak_ptr<WebViewWindow> window;
    bool failed = false;
};

std::string download_url(WebKitDownload* download) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    return uri != nullptr ? uri : "";
}

// Where WebKit itself would put the file: the Downloads folder, or the home
// folder when there is none.
std::string proposed_destination(const char* suggested_name) {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder == nullptr) folder = g_get_home_dir();
    // Only the last name of the suggestion is kept: "a/b.txt" becomes "b.txt" in the folder. An
    // absolute suggestion would otherwise replace the folder when the paths are joined.
    return (std::filesystem::path(folder) / std::filesystem::path(suggested_name).filename()).string();
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested_name, gpointer data) noexcept {
    auto* watch = static_cast<DownloadWatch*>(data);
    auto window = watch->window.lock();
    // FALSE leaves the choice of destination to WebKit's own handling.
    if (!window) return FALSE;
    DownloadEvent event{DownloadEvent::Kind::Requested, download_url(download),
                        proposed_destination(suggested_name != nullptr ? suggested_name : "download")};
    if (!window->download_event(event)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // The hook may have changed the event, so both settings are read from it only after the call.
    webkit_download_set_allow_overwrite(download, event.replace_existing ? TRUE : FALSE);
    webkit_download_set_destination(download, event.destination.c_str());
    return TRUE;
}

// WebKit emits "finished" after "failed" as well, so the outcome is only noted here and reported
// once, there.
void on_failed(WebKitDownload*, GError*, gpointer data) noexcept { static_cast<DownloadWatch*>(data)->failed = true; }

void on_finished(WebKitDownload* download, gpointer data) noexcept {
    auto* watch = static_cast<DownloadWatch*>(data);
    auto window = watch->window.lock();
    if (!window) return;
    const char* destination = webkit_download_get_destination(download);
    // The destination can still be null if the download ended before one was set; the hook then
    // gets an empty path.
    DownloadEvent event{DownloadEvent::Kind::Finished, download_url(download),
                        destination != nullptr ? destination : "", !watch->failed};
    (void)window->download_event(event);
}

}  // namespace

void watch_download(WebKitDownload* download, const std::shared_ptr<WebViewWindow>& window) {
    if (!window->has_download_hook()) return;
    auto watch = std::make_unique<DownloadWatch>(DownloadWatch{window});
    DownloadWatch* watched = watch.get();
    // The download now owns the record and frees it when it is itself destroyed; the handlers
    // below borrow the plain pointer.
    g_object_set_data_full(G_OBJECT(download), "quorvel-download-watch", watch.release(),
                           [](gpointer data) { std::unique_ptr<DownloadWatch>(static_cast<DownloadWatch*>(data)); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watched);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), watched);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), watched);
}

}  // namespace quorvel::platform::gtk
