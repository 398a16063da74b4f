/*
 * Splits an address into its parts with libcurl's URL parser. The text is parsed once into a
 * handle, then each part is read from it into a field of the result. A part that is merely absent
 * becomes an empty string, while other parser errors end the call with the parser's message.
 */
#include "platform/text/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace quorvel::platform {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const noexcept { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// A missing scheme is not in this list, so it stays an error.
bool is_absent(CURLUcode code) {
    switch (code) {
        case CURLUE_NO_USER:
        case CURLUE_NO_PASSWORD:
        case CURLUE_NO_HOST:
        case CURLUE_NO_PORT:
        case CURLUE_NO_QUERY:
        case CURLUE_NO_FRAGMENT:
            return true;
        default:
            return false;
    }
}

// Reads one part into `out`; a part the address leaves out reads as empty.
CURLUcode read_part(CURLU* handle, CURLUPart part, unsigned flags, std::string& out) {
    char* raw = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &raw, flags);
    // Ownership is taken before the code is looked at, so the string is freed on each way out.
    const CurlString text(raw);
    if (code == CURLUE_OK) {
        out = text.get();
    } else if (is_absent(code)) {
        out.clear();
        return CURLUE_OK;
    }
    return code;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
    const UrlHandle handle(curl_url());
    if (!handle) return fail(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    // The parser needs a terminated string.
    const std::string input(text);
    // The flag admits schemes that libcurl cannot transfer itself; no default scheme is asked for,
    // so text without one fails.
    if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK) {
        return fail(curl_url_strerror(code));
    }

    Url url;
    // Each `out` refers to a field of `url`, so the loop below fills the result directly. With the
    // port flag, 443 on https reads as empty, while 8443 reads as "8443".
    const struct {
        CURLUPart part;
        unsigned flags;
        std::string& out;
    } parts[] = {
        {CURLUPART_SCHEME, 0, url.scheme},
        {CURLUPART_USER, 0, url.user},
        {CURLUPART_PASSWORD, 0, url.password},
        {CURLUPART_HOST, 0, url.host},
        {CURLUPART_PORT, CURLU_NO_DEFAULT_PORT, url.port},
        {CURLUPART_PATH, 0, url.path},
        {CURLUPART_QUERY, 0, url.query},
        {CURLUPART_FRAGMENT, 0, url.fragment},
    };
    for (const auto& [part, flags, out] : parts) {
        if (const CURLUcode code = read_part(handle.get(), part, flags, out); code != CURLUE_OK) {
            return fail(curl_url_strerror(code));
        }
    }
    return url;
}

}  // namespace quorvel::platform
