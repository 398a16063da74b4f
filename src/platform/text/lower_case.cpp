#include "platform/text/lower_case.hpp"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/text/utf8.hpp"

namespace quorvel::platform {
namespace {

struct CaseMapDeleter {
    void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

Error failed(UErrorCode status) { return fail(std::string("cannot lower-case: ") + u_errorName(status)); }

}  // namespace

Result<std::string> to_lower_case(std::string_view text) {
    // ICU maps well-formed UTF-8; the replacement makes it so.
    const std::string input = to_utf8_lossy(text);
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2)) {
        return fail("cannot lower-case: the text is too long");
    }
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: the default mapping, without any language's rules.
    const std::unique_ptr<UCaseMap, CaseMapDeleter> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) return failed(status);

    std::string out(input.size(), '\0');
    for (;;) {
        status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                                    input.data(), static_cast<int32_t>(input.size()), &status);
        // Lower-casing can make the text longer; the first try then tells how long.
        if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > out.size()) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) return failed(status);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

}  // namespace quorvel::platform
