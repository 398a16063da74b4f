#pragma once

// The packaged-asset scheme: quorvel://localhost/<key> answers with the asset
// of that key from the store, and HTML pages carry the content-security
// policy with their script hashes.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/packaged/asset_store.hpp"

namespace quorvel::platform::gtk {

// Registers the scheme on `context`, served from `assets` (which must outlive
// the context) with `policy` as the configured content-security policy.
void register_packaged_scheme(WebKitWebContext* context, const AssetStore& assets, std::string policy);

}  // namespace quorvel::platform::gtk
