/*
 * Captures the process's open descriptors and signal masks from /proc, and writes a JSON report.
 * observe_start_state must run early, since descriptors opened before it are listed too.
 */
#include "startup_report.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace stand_in {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

std::vector<int> open_descriptors() {
    std::vector<int> numbers;
    std::unique_ptr<DIR, DirCloser> dir(opendir("/proc/self/fd"));
    // Without /proc the list is empty, just as if nothing were open.
    if (!dir) return numbers;
    const int own = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int fd = std::atoi(name.c_str());
        // Listing opens a descriptor itself: started with 0, 1 and 2, the scan may also meet 3,
        // which is left out.
        if (fd != own) numbers.push_back(fd);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string status_field(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon stops a longer field name from matching.
        if (line.starts_with(field + ":")) {
            const auto start = line.find_first_not_of(" \t", field.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

}  // namespace

StartState observe_start_state() {
    StartState state;
    state.descriptors = open_descriptors();
    state.blocked = status_field("SigBlk");
    state.ignored = status_field("SigIgn");
    return state;
}

void write_report(const std::string& path, const nlohmann::json& report) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << report.dump(2) << '\n';
    }
    std::rename(partial.c_str(), path.c_str());
}

}  // namespace stand_in
