#pragma once

// The stand-in's HTML: the session page and the frame it embeds.

#include <string>

#include "switches.hpp"

namespace stand_in {

std::string session_page(PageQuit page_quit);
std::string frame_page();

}  // namespace stand_in
