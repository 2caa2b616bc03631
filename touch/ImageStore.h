#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Images decoded once and shared until the framework shuts down. JUCE's own image cache is not
// used for them: its purge timer runs on the plug-in's message thread and is still running when a
// host unloads the library soon after closing the editor, so the library's shut-down would delete
// a live timer from the host's thread. This store has no timer; the framework's shut-down deletes
// it like any other process-wide object. Message thread or any other, never the audio thread.
namespace ImageStore
{
// The image in data that stays unchanged at its address for the life of the process (embedded
// images, resource blocks that are never freed): the address is the key. An undecodable block
// gives an invalid image, which is not kept.
juce::Image fromMemory (const void* data, std::size_t size);

// Whether the store exists (it does after the first image, until the framework's shut-down).
bool exists() noexcept;
} // namespace ImageStore
