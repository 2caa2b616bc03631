#pragma once

// Tells a function that calls out whether the call destroyed the object it runs in. A host may
// close an instance from inside any notification the instance sends, on the thread that
// delivers it: once such a call returns, nothing of the object may be touched.
//
// The object owns a DestructionWatch; each function that calls out keeps a Scope on its stack
// and asks it after every call. Scopes of one object belong to one thread at a time (the calls
// they guard are serialised), and the object is destroyed either on that thread, from inside one
// of the calls, or once they have returned.
class DestructionWatch
{
public:
    DestructionWatch() = default;
    ~DestructionWatch()
    {
        for (auto* s = innermost; s != nullptr; s = s->outer)
            s->destroyed = true;
    }

    DestructionWatch (const DestructionWatch&) = delete;
    DestructionWatch& operator= (const DestructionWatch&) = delete;

    class Scope
    {
    public:
// The scope takes itself off the list before it ends (or the watch is gone by then).
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        explicit Scope (DestructionWatch& w) noexcept : watch (w), outer (w.innermost) { w.innermost = this; }
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
        ~Scope()
        {
            if (! destroyed)
                watch.innermost = outer;
        }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        bool isDestroyed() const noexcept { return destroyed; }

    private:
        friend class DestructionWatch;
        DestructionWatch& watch;
        Scope* const outer;
        bool destroyed = false;
    };

private:
    Scope* innermost = nullptr;
};
