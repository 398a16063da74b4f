#include "platform/http/http_client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/os/fd.hpp"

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

// Where an answer's body goes in memory. Running out of memory stops the
// transfer with an error rather than ending the process.
struct BodyBuffer {
    std::string text;
    bool out_of_memory = false;
};

size_t append_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* body = static_cast<BodyBuffer*>(user);
    try {
        body->text.append(data, size * count);
    } catch (...) {  // std::bad_alloc, std::length_error
        body->out_of_memory = true;
        return 0;  // anything but the size handed over aborts the transfer
    }
    return size * count;
}

bool is_success(long status) { return status >= 200 && status < 300; }

// Where a download's body goes: straight to the file, counted against the
// cap. The callback records why it stopped; the text is made afterwards.
struct DownloadSink {
    enum class Stop { None, TooLarge, Status, Write };

    CURL* easy;
    int fd;
    std::uint64_t max_bytes;
    std::uint64_t written = 0;
    Stop stop = Stop::None;
    long status = 0;
    int write_error = 0;
};

size_t write_download(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<DownloadSink*>(user);
    const size_t length = size * count;
    // An error page is never written as the file.
    curl_easy_getinfo(sink->easy, CURLINFO_RESPONSE_CODE, &sink->status);
    if (!is_success(sink->status)) {
        sink->stop = DownloadSink::Stop::Status;
        return 0;
    }
    if (length > sink->max_bytes - sink->written) {
        sink->stop = DownloadSink::Stop::TooLarge;
        return 0;
    }
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(sink->fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            sink->stop = DownloadSink::Stop::Write;
            sink->write_error = errno;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    sink->written += length;
    return length;
}

// The file a download writes, removed again unless the download succeeds.
class PartialFile {
public:
    explicit PartialFile(const std::filesystem::path& path)
        : path_(path),
          fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
          open_error_(fd_ ? 0 : errno) {}
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (!fd_) return;
        fd_.reset();
        ::unlink(path_.c_str());
    }

    int fd() const noexcept { return fd_.get(); }
    // The error of the open; 0 when the file is open.
    int open_error() const noexcept { return open_error_; }
    // Closes the file and keeps it. A close that reports a failed write gives
    // its error, and the file goes.
    int keep() noexcept {
        const int error = ::close(fd_.release()) == 0 ? 0 : errno;
        if (error != 0) ::unlink(path_.c_str());
        return error;
    }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    int open_error_;
};

std::string cannot_write(const std::filesystem::path& path, int error) {
    return "cannot write " + path.string() + ": " + std::strerror(error);
}

// Sets what every request shares: the address, the headers, the time limit,
// the protocols and where libcurl writes its error text.
Status prepare(CURL* easy, const std::string& url, const std::vector<HttpHeader>& default_headers,
               const std::vector<HttpHeader>& extra_headers, std::chrono::milliseconds time_limit,
               HeaderListPtr& headers, char* error_text) {
    // Back to the defaults, keeping the connection cache for the next request.
    curl_easy_reset(easy);
    if (auto added = append_headers(headers, default_headers); !added) return added;
    if (auto added = append_headers(headers, extra_headers); !added) return added;

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl reads no environment for its trusted certificates; honour the
    // variable that OpenSSL programs read.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && bundle[0] != '\0') {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
    }
    // Worker threads must not take signals; libcurl's resolver otherwise
    // uses SIGALRM for its time limit.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    return {};
}

// Runs the prepared request. The error buffer lives on the caller's stack;
// libcurl must not keep pointing at it.
CURLcode run(CURL* easy) {
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    return code;
}

std::string failure_text(CURL* easy, CURLcode code, const char* error_text) {
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    if (code == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0)
        return "the download was redirected to an address that is not https";
    return error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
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
    HeaderListPtr headers;
    char error_text[CURL_ERROR_SIZE] = {};
    if (auto ready =
            prepare(easy, url, handle_->default_headers, extra_headers, handle_->time_limit, headers, error_text);
        !ready) {
        return fail(ready.error());
    }

    BodyBuffer body;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    }

    if (const CURLcode code = run(easy); code != CURLE_OK) {
        return fail(body.out_of_memory ? "out of memory for the HTTP answer" : failure_text(easy, code, error_text));
    }
    HttpResponse response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.text);
    return response;
}

Result<std::uint64_t> HttpClient::download(const std::string& url, const std::filesystem::path& destination,
                                           std::uint64_t max_bytes) {
    std::lock_guard guard(handle_->lock);
    CURL* easy = handle_->easy.get();
    HeaderListPtr headers;
    char error_text[CURL_ERROR_SIZE] = {};
    if (auto ready = prepare(easy, url, handle_->default_headers, {}, handle_->time_limit, headers, error_text);
        !ready) {
        return fail(ready.error());
    }

    PartialFile file(destination);
    if (file.open_error() != 0) return fail(cannot_write(destination, file.open_error()));
    DownloadSink sink{easy, file.fd(), max_bytes};
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &write_download);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Refuses an announced size over the cap before any of the body comes.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));

    const CURLcode code = run(easy);
    const std::string too_large = "the download is larger than " + std::to_string(max_bytes) + " bytes";
    switch (sink.stop) {
        case DownloadSink::Stop::TooLarge:
            return fail(too_large);
        case DownloadSink::Stop::Write:
            return fail(cannot_write(destination, sink.write_error));
        case DownloadSink::Stop::Status:
            break;
        case DownloadSink::Stop::None:
            if (code == CURLE_FILESIZE_EXCEEDED) return fail(too_large);
            if (code != CURLE_OK) return fail(failure_text(easy, code, error_text));
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &sink.status);
            break;
    }
    if (!is_success(sink.status)) return fail("the download failed with HTTP status " + std::to_string(sink.status));
    if (const int error = file.keep(); error != 0) return fail(cannot_write(destination, error));
    return sink.written;
}

}  // namespace quorvel::platform
