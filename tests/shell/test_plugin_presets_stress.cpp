/*
 * Builds twenty preset files in a scoped home folder, then has eight threads list them at once,
 * half through getFactoryPresets and half through a processor of their own. Each thread stores its
 * result in its own slot, and the checks run only after the joins.
 */
#include "PluginTestSupport.h"

#include <thread>

namespace
{
// Hosts may create processors on several threads at once; they all share the factory-preset
// cache and the folder environment.
TEST (PresetCacheStress, ProcessorsBuiltOnManyThreadsSeeOneList)
{
    ScopedTestFolders folders;
    const auto home = folders.root.getChildFile ("Home");
    folders.setHome (home);

    const auto factory = home.getChildFile ("Synths").getChildFile ("Orrinvale").getChildFile ("Presets");
    // Zero-padding makes name order match numeric order, so 000-P sorts first and 019-P last.
    for (int i = 0; i < 20; ++i)
        ScopedTestFolders::makeFile (factory.getChildFile (juce::String (i).paddedLeft ('0', 3) + "-P.xpl"),
                                     makePresetXml (toBase64 (makeStateChunk (0, "p"))));

    constexpr int numThreads = 8;
    // Sized before the threads start, so no slot moves while another thread writes and no lock is
    // needed.
    std::vector<std::vector<PresetEntry>> lists (numThreads);
    std::vector<juce::String> names (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                if (t % 2 == 0)
                {
                    lists[(size_t) t] = getFactoryPresets (factory);
                    return;
                }

                ContentPathRegistry registry;
                TestPresetProcessor processor (&registry);
                lists[(size_t) t] = processor.getPresets();
                names[(size_t) t] = processor.getProgramName (19);
            });

    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < numThreads; ++t)
    {
        // Stops here on a wrong count, since front() and back() are undefined on an empty list.
        ASSERT_EQ (lists[(size_t) t].size(), 20u) << t;
        EXPECT_EQ (lists[(size_t) t].front().name, "000-P");
        EXPECT_EQ (lists[(size_t) t].back().name, "019-P");
        if (t % 2 != 0)
        {
            // Program 19 is expected as "P", without the "019-" that the list entry keeps.
            EXPECT_EQ (names[(size_t) t], "P");
        }
    }
}
} // namespace
