/*
 * Serves canned answers over TLS from a background thread while the test runs. The constructor
 * makes the certificates, loads them, binds a free port and starts the thread; a failure on the
 * way is reported by ready(), which a test should ask first. The test sets answers by path, and
 * serve() looks them up and records each path under the same mutex.
 */
#pragma once

// An HTTPS server on 127.0.0.1 for the update tests, with a certificate
// authority and a server certificate made by openssl when it starts. Point
// the client at the authority through SSL_CERT_FILE.

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

class HttpsTestServer {
public:
    // The default is a 200 with an empty body. If both optional fields are set, break_after wins.
    struct Answer {
        int status = 200;
        std::string body{};
        // Sends this many bytes of the body, then drops the connection.
        std::optional<std::size_t> break_after{};
        // Declares a body of this size and streams zeros until the client
        // gives up.
        std::optional<std::size_t> endless_size{};
    };

    explicit HttpsTestServer(const std::filesystem::path& folder)
        : ca_(folder / "ca.pem"),
          made_(make_certificates(folder)),
          server_((folder / "server.pem").c_str(), (folder / "server.key").c_str()) {
        server_.Get(".*",
                    [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The socket listens from the bind on; a client that comes early waits
        // in its backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;
    ~HttpsTestServer() {
        // stop() makes the listening call return so that the join can finish. The thread uses the
        // members, so it must end before they are destroyed.
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    bool ready() const { return made_ && port_ > 0 && server_.is_valid(); }
    const std::filesystem::path& certificate_authority() const { return ca_; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    // The paths asked for, in order.
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    static bool make_certificates(const std::filesystem::path& folder) {
        // Opens a single quote that each use closes after the file name, as in '/tmp/x/ca.key'.
        // Blanks in the folder's path are fine, a single quote is not.
        const std::string at = "'" + folder.string() + "/";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it. The client connects by IP address, which the certificate must
        // therefore name.
        std::ofstream(folder / "san.ext") << "subjectAltName=IP:127.0.0.1\n";
        const std::string quiet = " >/dev/null 2>&1";
        const std::string commands[] = {
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
            "'/CN=Quorvel test authority' -keyout " +
                at + "ca.key' -out " + at + "ca.pem'",
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout " + at +
                "server.key' -out " + at + "server.csr'",
            "openssl x509 -req -days 2 -in " + at + "server.csr' -CA " + at + "ca.pem' -CAkey " + at +
                "ca.key' -CAcreateserial -extfile " + at + "san.ext' -out " + at + "server.pem'",
        };
        // Each command needs the files of those before it: the authority, then the server's
        // request, then its signing. The first failure ends the run.
        for (const std::string& command : commands) {
            if (std::system((command + quiet).c_str()) != 0) return false;
        }
        return true;
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the lookup, so paths answered with 404 are listed too.
            requested_.push_back(request.path);
            const auto found = answers_.find(request.path);
            if (found == answers_.end()) {
                response.status = 404;
                return;
            }
            // Copied so that the response is built without the lock, whatever answer() stores
            // meanwhile.
            answer = found->second;
        }
        response.status = answer.status;
        if (answer.break_after) {
            // Captured by value below, since the provider runs after serve() has returned. With a
            // body of 10 bytes and break_after 4, the response declares 10, sends 4, and the call
            // at offset 4 returns false, which ends the connection early.
            const std::string sent = answer.body.substr(0, *answer.break_after);
            response.set_content_provider(answer.body.size(), "application/octet-stream",
                                          [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) sink.write(sent.data(), sent.size());
                                              return offset == 0;
                                          });
        } else if (answer.endless_size) {
            response.set_content_provider(*answer.endless_size, "application/octet-stream",
                                          [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                              static const std::string zeros(1 << 16, '\0');
                                              // `length` is what remains of the declared size, so
                                              // a size of 100000 goes out as 65536 and then 34464
                                              // bytes. A failed write returns false and ends the
                                              // stream.
                                              return sink.write(zeros.data(), std::min(length, zeros.size()));
                                          });
        } else {
            response.set_content(answer.body, "application/octet-stream");
        }
    }

    std::filesystem::path ca_;
    // Must stay declared before server_: members are initialized in this order, and server_ loads
    // the files that make_certificates() writes.
    bool made_;
    httplib::SSLServer server_;
    int port_ = -1;
    std::thread thread_;
    // Guards answers_ and requested_, which the test and the server's threads both use.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
};

}  // namespace quorvel::testing
