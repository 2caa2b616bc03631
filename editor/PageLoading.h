#pragma once

#include "editor/PageDescription.h"

// Reads a page file (JSON, or legacy XML) with every definitions file it imports, and starts
// loading its images. Always returns a description: an inert one when the page cannot be read.
// Nothing is kept between calls, so two loads of one file share nothing. Message thread only.
PageDescription loadPageDescription (const juce::File& pageFile, float scale);

// Why a page gave nothing to show, in words for the person whose skin it is: the reader's
// complaint when the file cannot be read, else that its tabs have no area to draw. Reads the
// file again, so call it only once the page has failed.
juce::String describeUnusablePage (const juce::File& pageFile);
