#pragma once

#include <cstdint>
#include <pthread.h>

namespace platform
{
// The calling thread's handle as a number, never zero (so that zero can mean "no thread"). Cheap
// enough for every MIDI event; glibc gives an ended thread's handle to the next thread it makes.
inline uint64_t currentThreadToken() noexcept { return (uint64_t) (uintptr_t) pthread_self() | 1u; }

// The calling thread's identity, never zero: a thread made after another ended does not take the
// ended one's, as it takes its handle. The kernel's thread id joined with the handle: a new thread
// matches an ended one only when both come back together, the kernel's ids having wrapped around
// (pid_max) onto the same id while glibc hands out the same stack. A system call; never allocates.
uint64_t currentThreadIdentity() noexcept;

// One pointer per thread, per instance (not one process-wide thread_local): each owner of a
// ThreadSlot sees only what threads stored in its own slot.
class ThreadSlot
{
public:
    ThreadSlot() noexcept { valid = pthread_key_create (&key, nullptr) == 0; }
    ~ThreadSlot()
    {
        if (valid)
            pthread_key_delete (key);
    }

    ThreadSlot (const ThreadSlot&) = delete;
    ThreadSlot& operator= (const ThreadSlot&) = delete;

    void* get() const noexcept { return valid ? pthread_getspecific (key) : nullptr; }
    void set (void* value) noexcept
    {
        if (valid)
            pthread_setspecific (key, value);
    }

private:
    pthread_key_t key {};
    bool valid = false;
};
} // namespace platform
