#pragma once

// What an unlucky or a hostile user can leave where the instrument reads a file: things that block
// an open or a read for ever, never end, are no file at all, or claim more bytes than any reader
// takes. Every reader's tests run the whole table through it: each must refuse every one with its
// reason, without blocking, reading without bound or crashing. Make them in a PlainTempFolder:
// JUCE takes a socket for a folder (its mode shares the folder's bit) and cannot delete one.

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testsupport
{
struct HostileFile
{
    const char* what;
    // What every reader's refusal says (as strerror says it, or as the readers do); "larger than"
    // for the file over every reader's limit.
    const char* reason;
    // Makes it at `path`, whose folder exists; false when this system cannot (the case is skipped).
    bool (*make) (const std::string& path);
};

// Larger than every reader's limit (the content archive's 2 GiB among them); sparse, so it takes
// no room on the disk.
constexpr std::int64_t hostileFileSize = std::int64_t (3) << 30;

inline const std::vector<HostileFile>& hostileFiles()
{
    static const std::vector<HostileFile> files {
        { "a FIFO nobody writes to", "not a regular file", [] (const std::string& path) { return ::mkfifo (path.c_str(), 0600) == 0; } },
        { "a link to a FIFO", "not a regular file",
          [] (const std::string& path)
          {
              const auto fifo = path + ".fifo";
              return ::mkfifo (fifo.c_str(), 0600) == 0 && ::symlink (fifo.c_str(), path.c_str()) == 0;
          } },
        { "a link to /dev/zero", "not a regular file",
          [] (const std::string& path) { return ::symlink ("/dev/zero", path.c_str()) == 0; } },
        { "a folder", "a folder, not a file", [] (const std::string& path) { return ::mkdir (path.c_str(), 0700) == 0; } },
        { "a socket", "No such device or address",
          [] (const std::string& path)
          {
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              if (path.size() >= sizeof (address.sun_path))
                  return false;
              std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
              const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              const bool bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
              if (fd >= 0)
                  ::close (fd);
              return bound;
          } },
        { "a dangling link", "No such file or directory",
          [] (const std::string& path) { return ::symlink ((path + ".gone").c_str(), path.c_str()) == 0; } },
        { "a link to itself", "Too many levels of symbolic links",
          [] (const std::string& path) { return ::symlink (path.c_str(), path.c_str()) == 0; } },
        { "nothing", "No such file or directory", [] (const std::string&) { return true; } },
        { "a huge sparse file", "larger than",
          [] (const std::string& path)
          {
              const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
              const bool sized = fd >= 0 && ::ftruncate (fd, (off_t) hostileFileSize) == 0;
              if (fd >= 0)
                  ::close (fd);
              return sized;
          } },
    };
    return files;
}
} // namespace testsupport
