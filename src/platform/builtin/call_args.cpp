/*
 * Reads single values out of a call's JSON arguments and turns each missing or mistyped one into
 * an error text that a page can be shown.
 */
#include "platform/builtin/call_args.hpp"

namespace quorvel::platform::builtin {

Result<std::optional<std::string>> CallArgs::optional_text(std::string_view key) const {
    const nlohmann::json* found = find(key);
    if (found == nullptr || found->is_null()) return std::optional<std::string>();
    Result<std::string> text = convert<std::string>(key, *found);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(text).value());
}

// `3.0` is held as a floating-point number and is refused, as is `-1`; a signed integer passes
// when it is not negative.
Result<std::uint64_t> CallArgs::id(std::string_view key) const {
    const nlohmann::json* found = find(key);
    if (found == nullptr) return invalid(key, "missing required key " + std::string(key));
    const bool whole = found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() >= 0);
    if (!whole) return invalid(key, "expected a whole number of zero or more");
    return found->get<std::uint64_t>();
}

nlohmann::json CallArgs::value(std::string_view key) const {
    const nlohmann::json* found = find(key);
    return found == nullptr ? nlohmann::json() : *found;
}

Error CallArgs::invalid(std::string_view key, std::string_view reason) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + call_.command + "`: " + std::string(reason));
}

// The pointer leads into the call's own arguments, so it is good only as long as they are.
// Arguments that are not an object hold no keys: a required value then fails as missing.
const nlohmann::json* CallArgs::find(std::string_view key) const {
    if (!call_.args.is_object()) return nullptr;
    const auto found = call_.args.find(key);
    return found == call_.args.end() ? nullptr : &*found;
}

// Cuts the library's bracketed prefix: "[json.exception.type_error.302] type must be string, but
// is number" becomes "type must be string, but is number".
std::string CallArgs::type_mismatch(const nlohmann::json::type_error& e) {
    const std::string_view what = e.what();
    const std::size_t prefix_end = what.find("] ");
    return std::string(prefix_end == std::string_view::npos ? what : what.substr(prefix_end + 2));
}

}  // namespace quorvel::platform::builtin
