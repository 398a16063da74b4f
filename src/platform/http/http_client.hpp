#pragma once

// A small blocking HTTP client on libcurl. Each request blocks the calling
// thread, so callers run it on the runtime's blocking pool.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace quorvel::platform {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

class HttpClient {
public:
    // Fails when libcurl cannot make a handle or a header is not a valid
    // header line (a name that is empty or not a token, a value with CR, LF
    // or NUL).
    static Result<HttpClient> create(std::vector<HttpHeader> default_headers, std::chrono::milliseconds time_limit);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Either the answer with its whole body or libcurl's description of the
    // failure. The time limit covers the whole request.
    Result<HttpResponse> get(const std::string& url);
    Result<HttpResponse> post(const std::string& url, const std::vector<HttpHeader>& extra_headers);

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);

    Result<HttpResponse> perform(const std::string& url, bool post, const std::vector<HttpHeader>& extra_headers);

    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvel::platform
