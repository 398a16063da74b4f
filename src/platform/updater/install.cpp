/*
 * Installs a new executable by writing it to a temporary file and renaming that over the old one.
 * The temporary file is owned by an object that deletes it on destruction unless it was marked as
 * committed, so the early returns need no cleanup of their own. The order matters: contents,
 * permissions, flush and close all come before the rename.
 */
#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/fd.hpp"

namespace quorvel::platform::updater {
namespace {

namespace fs = std::filesystem;

Error failure(const fs::path& path, int error) {
    return fail("cannot install the update: " + path.string() + ": " + std::strerror(error));
}

// The new file beside the target until it has taken the target's place;
// removed if it never does.
class SideFile {
public:
    // The file goes in the target's own folder because a rename is atomic only within one file
    // system. A target named "app" gives ".app.update-XXXXXX", where `mkostemp` replaces the X's.
    explicit SideFile(const fs::path& target)
        : path_(target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")) {
        std::string pattern = path_.string();
        fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));
        // `mkostemp` wrote the real name into `pattern`; the rename and the cleanup need that one.
        path_ = pattern;
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile() {
        fd_.reset();
        if (!committed_) ::unlink(path_.c_str());
    }

    bool opened() const noexcept { return fd_.valid(); }
    int fd() const noexcept { return fd_.get(); }
    const fs::path& path() const noexcept { return path_; }
    // Closes the file, reporting a failed close: the data may not be on disk.
    bool close() noexcept { return ::close(fd_.release()) == 0; }
    void committed() noexcept { committed_ = true; }

private:
    fs::path path_;
    UniqueFd fd_;
    bool committed_ = false;
};

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        // A write may take fewer bytes than asked, so the pointer and the count advance by what
        // was taken.
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

Status copy_contents(const fs::path& package, int from, const SideFile& to) {
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failure(package, errno);
        if (got == 0) return {};
        if (!write_all(to.fd(), buffer.data(), static_cast<std::size_t>(got))) return failure(to.path(), errno);
    }
}

}  // namespace

Status replace_executable(const fs::path& package, const fs::path& target) {
    // The target must already exist, since its permission bits are reused for the new file.
    struct stat installed {};
    if (::stat(target.c_str(), &installed) != 0) return failure(target, errno);
    UniqueFd from(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from) return failure(package, errno);

    SideFile side(target);
    if (!side.opened()) return failure(side.path(), errno);
    if (Status copied = copy_contents(package, from.get(), side); !copied) return copied;
    // `mkostemp` creates the file for its owner alone and not executable, so the mode has to be
    // set; 0100755 masked with 0777 gives 0755. Flushing before the rename keeps a crash from
    // leaving the target's name on incomplete data.
    if (::fchmod(side.fd(), installed.st_mode & 0777) != 0 || ::fsync(side.fd()) != 0 || !side.close()) {
        return failure(side.path(), errno);
    }
    if (::rename(side.path().c_str(), target.c_str()) != 0) return failure(target, errno);
    // Once renamed, the temporary name is gone, so the destructor must not unlink it.
    side.committed();

    // The rename reaches the disk with the folder. It has happened whatever
    // this says: the new executable is in place either way.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) (void)::fsync(dir.get());
    return {};
}

}  // namespace quorvel::platform::updater
