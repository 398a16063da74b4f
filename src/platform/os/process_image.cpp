/*
 * Captures the running program's path and arguments, and later executes that path in place of the
 * current process.
 */
#include "platform/os/process_image.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace quorvel::platform {

Result<ProcessImage> current_process_image() {
    std::error_code error;
    ProcessImage image;
    // Linux adds " (deleted)" to this link's target once the file is unlinked, so the image must
    // be read before the executable is replaced.
    image.executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail("cannot tell this program's executable: " + error.message());
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // A file that did not open has failbit without eofbit, and is reported instead of passing as
    // an empty list.
    if (!cmdline.eof() && cmdline.fail()) return fail("cannot read this program's arguments");
    // Each argument ends with a NUL.
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        // Empty arguments are kept; a last one without its NUL is taken to the end.
        image.arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (image.arguments.empty()) image.arguments.push_back(image.executable.string());
    return image;
}

std::string exec_image(const ProcessImage& image) {
    std::vector<char*> argv;
    argv.reserve(image.arguments.size() + 1);
    // The pointers borrow from `image`, and execv takes non-const pointers but does not change the
    // strings.
    for (const std::string& argument : image.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The new program opens what it needs itself; nothing of ours leaks in.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        return std::string("cannot close descriptors before the restart: ") + std::strerror(errno);
    }
    ::execv(image.executable.c_str(), argv.data());
    // Reached only when execv fails; the descriptors were just marked close-on-exec, so they are
    // still open here.
    return "cannot start " + image.executable.string() + ": " + std::strerror(errno);
}

}  // namespace quorvel::platform
