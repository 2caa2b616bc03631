// Preloaded into a tool the tests run: writes into files of one folder stop at a size, as on a
// full disk. A write that reaches the size is cut short (it returns what fitted) and the next one
// fails with ENOSPC. ORRINVALE_SHORT_WRITE_FOLDER names the folder (its path with a final '/'),
// ORRINVALE_SHORT_WRITE_BYTES the size; without them every write goes through.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using Write = ssize_t (*) (int, const void*, size_t);

bool inShortFolder (int fd)
{
    const char* folder = std::getenv ("ORRINVALE_SHORT_WRITE_FOLDER");
    if (folder == nullptr || *folder == 0)
        return false;
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const auto length = ::readlink (link, path, sizeof (path) - 1);
    if (length <= 0)
        return false;
    path[length] = 0;
    return std::strncmp (path, folder, std::strlen (folder)) == 0;
}
} // namespace

// Exported: the project builds with hidden symbols, which a preload does not interpose.
extern "C" __attribute__ ((visibility ("default"))) ssize_t write (int fd, const void* data, size_t size)
{
    static const auto systemWrite = reinterpret_cast<Write> (dlsym (RTLD_NEXT, "write"));
    const char* bytes = std::getenv ("ORRINVALE_SHORT_WRITE_BYTES");
    if (bytes == nullptr || size == 0 || ! inShortFolder (fd))
        return systemWrite (fd, data, size);

    const auto limit = (off_t) std::strtoll (bytes, nullptr, 10);
    const auto at = ::lseek (fd, 0, SEEK_CUR);
    if (at < 0 || at >= limit)
    {
        errno = ENOSPC;
        return -1;
    }
    return systemWrite (fd, data, std::min (size, (size_t) (limit - at)));
}
