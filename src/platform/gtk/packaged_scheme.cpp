/*
 * Answers WebKit's requests for the local scheme out of the asset store. Registration hands a
 * heap-held SchemeSource to the context, which passes it to `serve` with each request. `serve`
 * checks the host, looks up the path and finishes the request with the asset, a 404 or an error.
 * For HTML pages it also builds a policy header from the configured text and the hashes of that
 * page.
 */
#include "platform/gtk/packaged_scheme.hpp"

#include <memory>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/packaged/packaged_page.hpp"
#include "platform/page_api/page_commands.hpp"

namespace quorvel::platform::gtk {
namespace {

// The host under which the packaged pages are served.
constexpr std::string_view kLocalHost = "localhost";

// Borrows the store but owns its copy of the policy, as it outlives the registering call.
struct SchemeSource {
    const AssetStore* assets;
    std::string policy;
};

// The host part of "quorvel://host/...", empty when the address has none.
std::string_view host_of(std::string_view uri) {
    const std::size_t start = uri.find("://");
    if (start == std::string_view::npos) return {};
    uri.remove_prefix(start + 3);
    return uri.substr(0, uri.find_first_of("/?#"));
}

void answer(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view content_type,
            std::vector<std::uint8_t> body, const std::string* policy) {
    const gsize length = body.size();
    // g_bytes_new copies the body, because WebKit may still read the stream after this function
    // has returned and `body` is gone. The stream holds its own reference to the bytes.
    GBytes* bytes = g_bytes_new(body.data(), length);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
    if (policy != nullptr) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request) {
    static constexpr std::string_view kText = "not found";
    answer(request, 404, "Not Found", "text/plain; charset=utf-8", {kText.begin(), kText.end()}, nullptr);
}

void serve(WebKitURISchemeRequest* request, gpointer data) noexcept {
    const auto* source = static_cast<const SchemeSource*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Another host gets a 404 before the store is asked.
    if (uri == nullptr || path == nullptr || host_of(uri) != kLocalHost) return not_found(request);
    try {
        auto bytes = source->assets->get(path);
        // An absent asset is an ordinary 404; a read that throws ends in the error branch below.
        if (!bytes) return not_found(request);
        if (is_html_page(path)) {
            const std::string policy = page_policy(source->policy, source->assets->csp_hashes(path));
            return answer(request, 200, "OK", content_type_for(path), std::move(*bytes), &policy);
        }
        answer(request, 200, "OK", content_type_for(path), std::move(*bytes), nullptr);
    } catch (const std::exception&) {
        // The function is noexcept, so an exception let through would end the process. Finishing
        // with an error makes the load fail in the page instead of leaving it pending.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the packaged asset could not be read");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

}  // namespace

void register_packaged_scheme(WebKitWebContext* context, const AssetStore& assets, std::string policy) {
    auto source = std::make_unique<SchemeSource>(SchemeSource{&assets, std::move(policy)});
    const std::string scheme(kLocalScheme);
    // From here WebKit owns the source and frees it through the last argument, a function that
    // wraps the pointer again just to delete it.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, source.release(), [](gpointer data) {
        std::unique_ptr<SchemeSource>(static_cast<SchemeSource*>(data));
    });
    // Secure, so the pages are a secure context. A scheme with a handler
    // already has its own origin (quorvel://localhost), from which the pages
    // load their scripts, style sheets and fonts as same-origin resources.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

}  // namespace quorvel::platform::gtk
