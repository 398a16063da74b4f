#pragma once

// The stand-in's standard output, which the shell reads line by line.

#include <string_view>

namespace stand_in {

// Writes `bytes` as they are, at once; one writer at a time.
void write_out(std::string_view bytes);

// One ordinary log line.
void say(std::string_view line);

}  // namespace stand_in
