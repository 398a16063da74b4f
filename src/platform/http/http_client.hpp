#pragma once

// A small blocking HTTP client on libcurl. Each request blocks the calling
// thread, so callers run it on the runtime's blocking pool. It speaks http and
// https only, and checks certificates as libcurl does by default (SSL_CERT_FILE
// names another bundle of trusted certificates).

#include <chrono>
#include <cstdint>
#include <filesystem>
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

    // GETs `url` and writes the body to `destination` as it arrives (the file
    // is created, or emptied when it exists); gives the number of bytes
    // written. Redirects are followed, to https addresses only and at most
    // kMaxRedirects of them. Fails, and removes the file, when the body would
    // pass `max_bytes`, when the answer's status is not 2xx, when the file
    // cannot be written, and on every failure of the transfer.
    Result<std::uint64_t> download(const std::string& url, const std::filesystem::path& destination,
                                   std::uint64_t max_bytes);

    static constexpr long kMaxRedirects = 5;

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);

    Result<HttpResponse> perform(const std::string& url, bool post, const std::vector<HttpHeader>& extra_headers);

    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvel::platform
