#include "platform/http/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace quorvel::platform {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderListPtr = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_global_init is not thread-safe on every build of libcurl; doing it
// once here keeps it off every other path.
bool init_curl_once() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool is_valid_header(const HttpHeader& header) {
    const bool name_ok = !header.name.empty() && std::all_of(header.name.begin(), header.name.end(), is_token_char);
    const bool value_ok = header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    return name_ok && value_ok;
}

Status append_headers(HeaderListPtr& list, const std::vector<HttpHeader>& headers) {
    for (const auto& header : headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        // On failure libcurl leaves the list as it was, still ours to free.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return fail("out of memory for HTTP headers");
        static_cast<void>(list.release());
        list.reset(grown);
    }
    return {};
}

size_t append_body(char* data, size_t size, size_t count, void* user) noexcept {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

struct HttpClient::Handle {
    std::mutex lock;  // one easy handle serves one request at a time
    EasyPtr easy;
    std::vector<HttpHeader> default_headers;
    std::chrono::milliseconds time_limit;
};

Result<HttpClient> HttpClient::create(std::vector<HttpHeader> default_headers, std::chrono::milliseconds time_limit) {
    if (!init_curl_once()) return fail("cannot initialise libcurl");
    if (!std::all_of(default_headers.begin(), default_headers.end(), is_valid_header)) {
        return fail("invalid HTTP header");
    }
    EasyPtr easy(curl_easy_init());
    if (!easy) return fail("cannot create an HTTP handle");
    auto handle = std::make_unique<Handle>();
    handle->easy = std::move(easy);
    handle->default_headers = std::move(default_headers);
    handle->time_limit = time_limit;
    return HttpClient(std::move(handle));
}

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::get(const std::string& url) { return perform(url, false, {}); }

Result<HttpResponse> HttpClient::post(const std::string& url, const std::vector<HttpHeader>& extra_headers) {
    return perform(url, true, extra_headers);
}

Result<HttpResponse> HttpClient::perform(const std::string& url, bool post,
                                         const std::vector<HttpHeader>& extra_headers) {
    if (!std::all_of(extra_headers.begin(), extra_headers.end(), is_valid_header)) {
        return fail("invalid HTTP header");
    }
    std::lock_guard guard(handle_->lock);
    CURL* easy = handle_->easy.get();
    // Back to the defaults, keeping the connection cache for the next request.
    curl_easy_reset(easy);

    HeaderListPtr headers;
    if (auto added = append_headers(headers, handle_->default_headers); !added) return fail(added.error());
    if (auto added = append_headers(headers, extra_headers); !added) return fail(added.error());

    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(handle_->time_limit.count()));
    // Worker threads must not take signals; libcurl's resolver otherwise
    // uses SIGALRM for its time limit.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
    if (post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    }

    const CURLcode code = curl_easy_perform(easy);
    // The buffer lives on this stack; libcurl must not keep pointing at it.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) return fail(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace quorvel::platform
