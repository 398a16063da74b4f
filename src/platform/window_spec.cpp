#include "platform/window_spec.hpp"

#include "platform/page_api/page_commands.hpp"

namespace quorvel::platform {

std::string address_text(const WindowAddress& address) {
    if (const auto* page = std::get_if<LocalPage>(&address)) return std::string(kLocalOrigin) + "/" + page->path;
    return std::get<ExternalUrl>(address).url;
}

}  // namespace quorvel::platform
