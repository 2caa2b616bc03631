#pragma once

namespace core
{
// The threads a plug-in library keeps for all its instances, each started by its owner on first
// use (the timer waker, shell/WakeableTimer.h), and ended by the module's JUCE runtime
// (plugin/ModuleRuntime.h) with its own threads, before JUCE shuts down; a later use starts them
// again. The runtime knows them only through this list: a module of another processor keeps none.
// A program without a module's runtime ends them with their owners.
class LibraryThreads
{
public:
    // Registers how one owner ends its thread, once, as the owner is made; every endAll from then
    // on calls it. At most maxOwners; false where the list is full.
    static bool add (void (*endThread)()) noexcept;

    // Ends the threads registered, the last registered first.
    static void endAll() noexcept;

    static constexpr int maxOwners = 4;
};
} // namespace core
