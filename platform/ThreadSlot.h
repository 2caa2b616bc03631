#pragma once

#include <cstdint>
#include <pthread.h>

namespace platform
{
// The calling thread's identity as a number, never zero (so that zero can mean "no thread"). It
// reads the thread's own handle: no hashing and no allocation, cheap enough for every audio block.
inline uint64_t currentThreadToken() noexcept { return (uint64_t) (uintptr_t) pthread_self() | 1u; }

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
