/*
 * Decodes an image on the first request for its address and hands the kept one to later requests,
 * through a single store made on demand.
 */
#include "touch/ImageStore.h"

#include "touch/ImageDecoding.h"
#include "touch/SingletonDeletedAtShutdown.h"

#include <limits>
#include <map>

namespace
{
struct Store
{
    juce::CriticalSection lock;
    std::map<const void*, juce::Image> images;
};

TrackingPointer<SingletonDeletedAtShutdown<Store>>& store()
{
    static TrackingPointer<SingletonDeletedAtShutdown<Store>> pointer;
    return pointer;
}
} // namespace

namespace ImageStore
{
juce::Image fromMemory (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > (std::size_t) std::numeric_limits<int>::max())
        return {};

    auto& s = getOrCreateSingleton (store());
    // Held during decoding too, so two threads asking for one block can't both decode it.
    const juce::ScopedLock sl (s.lock);
    // Size plays no part in the match.
    if (auto found = s.images.find (data); found != s.images.end())
        return found->second;

    auto image = ImageDecoding::fromMemory (data, size);
    if (image.isValid())
        s.images.emplace (data, image);
    return image;
}

bool exists() noexcept { return store().get() != nullptr; }
} // namespace ImageStore
