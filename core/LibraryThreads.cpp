/*
 * Keeps a fixed, mutex-guarded list of functions that endAll runs and leaves in place for its next
 * call.
 */
#include "core/LibraryThreads.h"

#include <array>
#include <mutex>

namespace core
{
namespace
{
std::mutex lock;
std::array<void (*)(), LibraryThreads::maxOwners> ends {};
int owners = 0; // under lock
} // namespace

bool LibraryThreads::add (void (*endThread)()) noexcept
{
    const std::lock_guard<std::mutex> sl (lock);

    if (owners == maxOwners)
        return false;

    ends[(size_t) owners++] = endThread;
    return true;
}

void LibraryThreads::endAll() noexcept
{
    // Held throughout the calls, so a registered function must not re-enter this class.
    const std::lock_guard<std::mutex> sl (lock);

    for (int i = owners; --i >= 0;)
        ends[(size_t) i]();
}
} // namespace core
