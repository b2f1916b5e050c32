#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace kf {

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& why) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check
    // after opening then refuses it (and cannot be raced by a swapped name).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        why = fmt::format("larger than {} bytes", maxBytes);
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    data.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    // The file may grow while it is read; one byte past the cap says so.
    for (;;) {
        if (have == data.size()) {
            if (data.size() > maxBytes) break;
            data.resize(std::min(maxBytes + 1, std::max<size_t>(4096, data.size() * 2)));
        }
        ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (have > maxBytes) {
        why = fmt::format("larger than {} bytes", maxBytes);
        return std::nullopt;
    }
    data.resize(have);
    return data;
}

}  // namespace kf
