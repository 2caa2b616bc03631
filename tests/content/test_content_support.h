/*
 * Helpers that put test content on disk and bring an archive to rest. Entries are written as a
 * container, the test opens it, and streamUntilIdle then runs passes until no work is left,
 * returning the number of passes or -1 when the limit is reached. Loaded data becomes readable
 * through dataOf, which gives null until then.
 */
#pragma once

#include "content/KalixContent.h"
#include "tests/support/PlainTempFolder.h"
#include "tools/bankwriter/ContentBankWriter.h"

#include <string>

namespace contenttest
{
using TempFolder = testsupport::PlainTempFolder;

inline std::string writeContent (const TempFolder& folder, const std::vector<bankwriter::Entry>& entries,
                                 const std::string& name = "Test.big")
{
    const auto path = folder.file (name);
    bankwriter::writeFile (path, bankwriter::buildContainer (entries));
    return path;
}

// Streams until a pass finds nothing to do (bounded, so a stuck pass fails instead of hanging).
inline int streamUntilIdle (KalixContent& content, int maxPasses = 1000)
{
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        if (! content.hasStreamingWork())
            return pass;
        bool loading = false;
        int loaded = 0, waiting = 0;
        content.stream (loading, loaded, waiting);
    }
    return -1;
}

// The acquire load makes bytes written before a matching release store visible to the calling
// thread.
inline const uint8_t* dataOf (ContentDataHandle handle)
{
    return handle != nullptr ? static_cast<const uint8_t*> (handle->load (std::memory_order_acquire)) : nullptr;
}
} // namespace contenttest
