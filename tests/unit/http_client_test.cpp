#include "platform/http/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/os/fd.hpp"

namespace quorvel::platform {
namespace {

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

}  // namespace
}  // namespace quorvel::platform
