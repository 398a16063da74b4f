#pragma once

// Absolute addresses split into their parts. Any scheme parses; the host is
// given as the parser normalises it (IPv4 forms such as "127.1" become
// "127.0.0.1"), and the port is empty when absent or the scheme's default.

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorvel::platform {

struct Url {
    std::string scheme;  // without ":"
    std::string user;
    std::string password;
    std::string host;
    std::string port;
    std::string path;
    std::string query;     // without "?"
    std::string fragment;  // without "#"
};

// Parts the address leaves out are empty. The error carries the parser's text.
Result<Url> parse_url(std::string_view text);

}  // namespace quorvel::platform
