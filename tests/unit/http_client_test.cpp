#include "platform/http/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/fd.hpp"

// Allocations larger than this fail on a thread that lowers it, as they
// would on a machine out of memory.
namespace {
thread_local std::size_t t_allocation_limit = SIZE_MAX;
}

// Every plain form of new and delete is replaced, so that each block is
// freed by the allocator that made it.
void* operator new(std::size_t size) {
    if (size > t_allocation_limit) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return size > t_allocation_limit ? nullptr : std::malloc(size == 0 ? 1 : size);
}
// Not inlined, so that the compiler does not take the free() inside for one
// that mismatches a new expression.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 that a test serves by hand.
struct Listener {
    UniqueFd socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    int port = 0;

    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(socket.get(), 4), 0);
        EXPECT_EQ(::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Accepts one connection, reads the request head and answers `reply`.
    std::future<std::string> answer_once(std::string reply) {
        return std::async(std::launch::async, [this, reply = std::move(reply)] {
            // Gives up after a while, so a failing test does not hang here.
            pollfd waiting{socket.get(), POLLIN, 0};
            if (::poll(&waiting, 1, 5000) != 1) return std::string();
            UniqueFd connection(::accept(socket.get(), nullptr, nullptr));
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = ::read(connection.get(), buffer, sizeof buffer);
                if (count <= 0) break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            ::write(connection.get(), reply.data(), reply.size());
            return request;
        });
    }
};

class ScopedProxy {
public:
    explicit ScopedProxy(const char* proxy) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
            if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
            ::unsetenv(name);
        }
        ::setenv("http_proxy", proxy, 1);
    }
    ~ScopedProxy() {
        ::unsetenv("http_proxy");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// An environment variable set, or unset, for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

TEST(HttpClient, SendsDefaultAndExtraHeadersAndReadsTheAnswer) {
    // Requests to 127.0.0.1 never go through a proxy.
    ScopedProxy proxy("http://127.0.0.1:1");
    Listener server;
    auto request = server.answer_once("HTTP/1.1 201 Created\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    auto client = HttpClient::create({{"X-Quorvel-Token", "abc"}}, 5s);
    ASSERT_TRUE(client) << client.error();

    auto answer = client->post(server.url("/api/desktop/quit"), {{"X-Quorvel-Desktop", "1"}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, "hello");
    const std::string sent = request.get();
    EXPECT_TRUE(sent.starts_with("POST /api/desktop/quit HTTP/1.1\r\n")) << sent;
    EXPECT_NE(sent.find("\r\nX-Quorvel-Token: abc\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nX-Quorvel-Desktop: 1\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nContent-Length: 0\r\n"), std::string::npos) << sent;

    // The extra header belonged to that request only.
    auto next = server.answer_once("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client->get(server.url("/api/health")));
    const std::string second = next.get();
    EXPECT_TRUE(second.starts_with("GET /api/health HTTP/1.1\r\n")) << second;
    EXPECT_NE(second.find("\r\nX-Quorvel-Token: abc\r\n"), std::string::npos);
    EXPECT_EQ(second.find("X-Quorvel-Desktop"), std::string::npos);
}

TEST(HttpClient, RequestThatOutlastsTheTimeLimitFails) {
    Listener silent;  // accepts through the backlog but never answers
    auto client = HttpClient::create({}, 300ms);
    ASSERT_TRUE(client);
    const auto started = std::chrono::steady_clock::now();
    auto answer = client->get(silent.url("/api/health"));
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // a generous guard, not a measurement
}

TEST(HttpClient, FailuresCarryLibcurlsText) {
    auto client = HttpClient::create({}, 2s);
    ASSERT_TRUE(client);
    // A port run into the path, as from a base address without its final "/".
    auto malformed = client->get("http://127.0.0.1:8080api/health");
    ASSERT_FALSE(malformed);
    EXPECT_FALSE(malformed.error().empty());

    Listener closed;
    const std::string url = closed.url("/");
    closed.socket.reset();
    auto refused = client->get(url);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

TEST(HttpClient, HeadersThatCannotBeSentAreRefused) {
    EXPECT_FALSE(HttpClient::create({{"X-Quorvel-Token", "a\r\nInjected: 1"}}, 1s));
    EXPECT_FALSE(HttpClient::create({{"Bad Name", "1"}}, 1s));
    auto client = HttpClient::create({}, 1s);
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->post("http://127.0.0.1:1/", {{"X-Quorvel-Desktop", "1\n"}}));
}

namespace downloads {

template <class T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* object) const noexcept { Free(object); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Freeing<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freeing<BIO, BIO_free_all>>;

// A self-signed certificate for 127.0.0.1, its key, and its PEM text.
struct TestCertificate {
    KeyPtr key{EVP_EC_gen("P-256")};
    CertificatePtr certificate{X509_new()};
    std::string pem;

    TestCertificate() {
        X509* cert = certificate.get();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] :
             {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(cert, key.get(), EVP_sha256());
        BioPtr out(BIO_new(BIO_s_mem()));
        PEM_write_bio_X509(out.get(), cert);
        char* text = nullptr;
        const long length = BIO_get_mem_data(out.get(), &text);
        pem.assign(text, static_cast<std::size_t>(length));
    }
};

// An HTTP or HTTPS server on 127.0.0.1 serving a test's routes on a thread
// of its own.
class TestServer {
public:
    explicit TestServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Stopping a server that is not yet running would leave its thread listening.
        while (!server_->is_running()) std::this_thread::sleep_for(1ms);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    ~TestServer() {
        server_->stop();
        thread_.join();
    }

    httplib::Server& routes() { return *server_; }
    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

std::string patterned(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Larger than libcurl's buffer, so the body arrives in several writes.
const std::string kBody = patterned(300 * 1024);

// The plain server: a file, the same body streamed without its size, an
// error page, and redirects to the plain and to the secure server.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-http-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(trusted_path()) << certificate_.pem;

        auto& plain = plain_.routes();
        plain.Get("/file", [this](const httplib::Request&, httplib::Response& response) {
            ++file_requests_;
            response.set_content(kBody, "application/octet-stream");
        });
        plain.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
                    if (offset < kBody.size()) {
                        sink.write(kBody.data() + offset, std::min<std::size_t>(64 * 1024, kBody.size() - offset));
                    } else {
                        sink.done();
                    }
                    return true;
                });
        });
        plain.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        plain.Get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain_.url("http", "/file"));
        });
        plain.Get("/to-https", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(secure_.url("https", "/file"));
        });
        auto& secure = secure_.routes();
        secure.Get("/file", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBody, "application/octet-stream");
        });
        secure.Get("/loop", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(secure_.url("https", "/loop"));
        });
    }

    void TearDown() override { fs::remove_all(folder_); }

    fs::path destination() const { return folder_ / "package.bin"; }
    fs::path trusted_path() const { return folder_ / "trusted.pem"; }

    static HttpClient client() {
        auto made = HttpClient::create({}, 10s);
        EXPECT_TRUE(made) << made.error();
        return std::move(made).value();
    }

    fs::path folder_;
    TestCertificate certificate_;
    TestServer plain_{std::make_unique<httplib::Server>()};
    TestServer secure_{std::make_unique<httplib::SSLServer>(certificate_.certificate.get(), certificate_.key.get())};
    std::atomic<int> file_requests_{0};
};

TEST_F(Download, BodyLandsWholeInTheFile) {
    // A body of exactly the cap is not larger than it.
    auto written = client().download(plain_.url("http", "/file"), destination(), kBody.size());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, kBody.size());
    EXPECT_EQ(read_file(destination()), kBody);
}

struct FailureCase {
    const char* name;
    const char* path;
    std::uint64_t cap;
    const char* error;  // nullptr: libcurl's own text
    int file_requests;  // how often the plain server's "/file" is asked for
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class DownloadFailure : public Download, public ::testing::WithParamInterface<FailureCase> {};

// Whatever stops a download, the file it began is gone, and a file that was
// there before goes with it.
TEST_P(DownloadFailure, LeavesNoFile) {
    const FailureCase& c = GetParam();
    std::ofstream(destination()) << "an older download\n";
    const ScopedVariable trust("SSL_CERT_FILE", trusted_path().string());
    const std::string scheme = std::string(c.path) == "/loop" ? "https" : "http";
    const auto& server = scheme == "https" ? secure_ : plain_;

    auto written = client().download(server.url(scheme, c.path), destination(), c.cap);
    ASSERT_FALSE(written);
    if (c.error != nullptr) {
        EXPECT_EQ(written.error(), c.error);
    } else {
        EXPECT_FALSE(written.error().empty());
    }
    EXPECT_FALSE(fs::exists(destination()));
    // A redirect to http is refused before it is followed.
    EXPECT_EQ(file_requests_, c.file_requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailure,
    ::testing::Values(
        // The size is announced, and refused before the body comes.
        FailureCase{"LargerThanItsCap", "/file", 300 * 1024 - 1, "the download is larger than 307199 bytes", 1},
        // No size is announced; the body stops at the cap.
        FailureCase{"StreamedPastItsCap", "/stream", 100000, "the download is larger than 100000 bytes", 0},
        FailureCase{"ErrorStatus", "/missing", 1024, "the download failed with HTTP status 404", 0},
        FailureCase{"RedirectedToHttp", "/to-http", 1024 * 1024,
                    "the download was redirected to an address that is not https", 0},
        FailureCase{"TooManyRedirects", "/loop", 1024 * 1024, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Redirects to https are followed, and the certificate is checked: only the
// one that SSL_CERT_FILE trusts is accepted.
TEST_F(Download, RedirectToHttpsIsFollowedOnlyToATrustedCertificate) {
    {
        const ScopedVariable trust("SSL_CERT_FILE", std::nullopt);
        auto refused = client().download(plain_.url("http", "/to-https"), destination(), kBody.size());
        ASSERT_FALSE(refused);
        EXPECT_FALSE(fs::exists(destination()));
    }
    const ScopedVariable trust("SSL_CERT_FILE", trusted_path().string());
    auto written = client().download(plain_.url("http", "/to-https"), destination(), kBody.size());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(destination()), kBody);
}

TEST_F(Download, FileThatCannotBeMadeIsAnError) {
    auto written = client().download(plain_.url("http", "/file"), folder_ / "no" / "such" / "folder", 1024);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "cannot write " + (folder_ / "no" / "such" / "folder").string() + ": No such file or directory");
    EXPECT_EQ(file_requests_, 0);
}

// Running out of memory while a body is read into memory ends the request
// with an error, not the process.
TEST_F(Download, AnswerTooLargeForMemoryIsAnError) {
    auto http = client();
    t_allocation_limit = 64 * 1024;
    auto answer = http.get(plain_.url("http", "/file"));
    t_allocation_limit = SIZE_MAX;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "out of memory for the HTTP answer");
}

}  // namespace downloads
}  // namespace
}  // namespace quorvel::platform
