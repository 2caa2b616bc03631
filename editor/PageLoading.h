#pragma once

#include "editor/PageDescription.h"

// Reads a page file (JSON, or legacy XML) with every definitions file it imports, and starts
// loading its images. Always returns a description: an inert one when the page cannot be read.
// Nothing is kept between calls, so two loads of one file share nothing. Message thread only.
PageDescription loadPageDescription (const juce::File& pageFile, float scale);
