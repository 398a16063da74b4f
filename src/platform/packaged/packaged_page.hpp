#pragma once

// How the packaged-asset scheme answers: the content type of a packaged file
// and the content-security policy of a packaged HTML page.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

// By the key's extension (html, js, css, woff2, txt); anything else is
// served as bytes.
std::string_view content_type_for(std::string_view key);

bool is_html_page(std::string_view key);

// The configured policy, which has no script rule, with one added that
// admits the page's own origin and the given script hashes.
std::string page_policy(std::string_view configured, const std::vector<std::string>& script_hashes);

}  // namespace quorvel::platform
