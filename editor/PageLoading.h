#pragma once

#include "editor/PageDescription.h"

// Reads a page file (JSON, or legacy XML) with every definitions file it imports, and starts
// loading its images. Always returns a description: an inert one when the page cannot be read,
// and then `whyUnreadable` (when given) says why, from what that read found. Each file is parsed
// once per content (SharedFileCache), but two loads of one file share nothing: each has its
// own records. Message thread only.
PageDescription loadPageDescription (const juce::File& pageFile, float scale, juce::String* whyUnreadable = nullptr);

// Why a page gave nothing to show, in words for the person whose skin it is: why it could not be
// read (as loadPageDescription said), else that it lists no tabs or its tabs have no area to
// draw. Reads nothing.
juce::String describeUnusablePage (const PageDescription& description, const juce::String& whyUnreadable);
