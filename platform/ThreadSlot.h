#pragma once

#include <cstdint>
#include <pthread.h>

namespace platform
{
// The calling thread's identity, never zero: a thread made after another ended does not take the
// ended one's, as it takes its handle. A number given to the thread at its first ask and never
// given again, read back from a key of ours without a system call; never allocates. (In a process
// whose keys ran past the ones glibc keeps in the thread itself, the kernel's thread id joined with
// the handle, which a new thread matches only when the kernel's ids wrapped around onto the ended
// thread's while glibc hands out its stack again: a system call.)
uint64_t currentThreadIdentity() noexcept;

// One pointer per thread, per instance (not one process-wide thread_local): each owner of a
// ThreadSlot sees only what threads stored in its own slot.
class ThreadSlot
{
public:
    ThreadSlot() noexcept { valid = pthread_key_create (&slotKey, nullptr) == 0; }
    ~ThreadSlot()
    {
        if (valid)
            pthread_key_delete (slotKey);

        valid = false;
    }

    ThreadSlot (const ThreadSlot&) = delete;
    ThreadSlot& operator= (const ThreadSlot&) = delete;

    bool isValid() const noexcept { return valid; }
    pthread_key_t key() const noexcept { return slotKey; }

    void* get() const noexcept { return valid ? pthread_getspecific (slotKey) : nullptr; }
    void set (void* value) noexcept
    {
        if (valid)
            pthread_setspecific (slotKey, value);
    }

private:
    pthread_key_t slotKey {};
    bool valid = false;
};
} // namespace platform
