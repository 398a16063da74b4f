#pragma once

// The arguments of a built-in command, taken by key from the call's
// arguments object. A value that is missing or of the wrong kind fails with
// a text that names the key and the command.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_call.hpp"
#include "platform/result.hpp"

namespace quorvel::platform::builtin {

class CallArgs {
public:
    explicit CallArgs(const PageCall& call) : call_(call) {}

    Result<std::string> text(std::string_view key) const { return required<std::string>(key); }
    Result<std::vector<std::string>> texts(std::string_view key) const {
        return required<std::vector<std::string>>(key);
    }
    Result<double> number(std::string_view key) const { return required<double>(key); }
    // Absent or null counts as not given.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    // A whole number of zero or more.
    Result<std::uint64_t> id(std::string_view key) const;
    // The value as the page gave it; null when absent.
    nlohmann::json value(std::string_view key) const;

    Error invalid(std::string_view key, std::string_view reason) const;

private:
    const nlohmann::json* find(std::string_view key) const;

    template <class T>
    Result<T> required(std::string_view key) const {
        const nlohmann::json* found = find(key);
        if (found == nullptr) return invalid(key, "missing required key " + std::string(key));
        return convert<T>(key, *found);
    }

    template <class T>
    Result<T> convert(std::string_view key, const nlohmann::json& value) const {
        try {
            return value.get<T>();
        } catch (const nlohmann::json::type_error& e) {
            return invalid(key, type_mismatch(e));
        }
    }

    // The JSON reader's own description of the mismatch.
    static std::string type_mismatch(const nlohmann::json::type_error& e);

    const PageCall& call_;
};

}  // namespace quorvel::platform::builtin
