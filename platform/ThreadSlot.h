#pragma once

#include <cstdint>
#include <pthread.h>

namespace platform
{
// The calling thread's identity as a number, never zero (so that zero can mean "no thread") and
// never given to another thread, even once this one has ended: glibc hands an ended thread's
// pthread_t to the next thread it makes, so a handle would make a new worker pass for an old audio
// thread. Taken from a 64-bit counter at the thread's first ask, then read from static TLS: no
// lock, no allocation, cheap enough for every audio block.
uint64_t currentThreadToken() noexcept;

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
