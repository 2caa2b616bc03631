#pragma once

#include <pthread.h>

namespace platform
{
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
