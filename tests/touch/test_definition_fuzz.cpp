/*
 * Stress-tests loadComponentDefinitionsFile with damaged input. One complete definition text is
 * copied, changed by one to four random edits, written over the same temporary file and loaded
 * again, 3000 times in a row. A round is fine if the loader returns or throws something derived
 * from std::exception; a crash or another kind of throw stops the test.
 */
#include "DefinitionTestUtilities.h"

#include <random>

// Mutated and truncated definition files must fail with an exception or load, never crash.
TEST (DefinitionFuzz, MutatedFilesThrowOrLoad)
{
    const std::string seed = DefinitionTest::json (
        "{'componentDefinitions': {'version': 2, 'importFiles': ['a.json'], 'localComponentDefinitions': [{'key': 'K', 'value':"
        " {'version': 2, 'actions': [], 'backgroundData': {'version': 1, 'focussed': {'version': 1, 'colour': 'ff00ff00', 'image': ''},"
        " 'unfocussed': {'version': 1, 'colour': '', 'image': ''}}, 'ignoreMousePresses': false, 'disableCoarseDataWheel': false,"
        " 'componentsData': [{'version': 2, 'componentData': {'version': 1, 'name': 'M', 'type': 'Meter', 'data': {'version': 3,"
        " 'peakHandle': 'P', 'rmsHandle': 'R', 'peakHoldHandle': 'H', 'direction': 'Up', 'invert': false, 'inactiveImage': 'i',"
        " 'peakImage': 'p', 'rmsImage': 'r', 'peakHoldSize': 4, 'peakHoldColour': 'ff0000ff'}}, 'handle remapping': {'version': 1,"
        " 'map': [{'key': 'S*', 'value': '*'}]}, 'bounds': {'version': 2, 'boundsType': 'Relative', 'whenVisible': 'Always',"
        " 'showWhenDataModelInvalid': 'Show', 'acceptsHWFocus': 'Yes', 'relativeBounds': 'a', 'additionalInvalidatingHandles': []}}]}}]}}");

    juce::TemporaryFile temp (".json");
    const auto path = temp.getFile().getFullPathName();
    // The fixed seed makes std::mt19937 give the same sequence on each run, so a failing round can
    // be repeated.
    std::mt19937 random (1234);
    // Mostly JSON punctuation, digits and letters of true, false and null, so that many edits
    // still look like JSON. The last two bytes are not valid UTF-8 on their own. The draws below
    // use sizeof minus 1 to leave out the closing NUL.
    const char alphabet[] = "{}[]:,\"0123456789-.etruefalsnul \\\xff\x80";
    int loaded = 0;

    for (int round = 0; round < 3000; ++round)
    {
        auto text = seed;
        const int edits = 1 + (int) (random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = random() % text.size();
            switch (random() % 4)
            {
                case 0: text[at] = alphabet[random() % (sizeof (alphabet) - 1)]; break;
                case 1: text.erase (at, 1 + random() % 8); break;
                case 2: text.insert (at, 1, alphabet[random() % (sizeof (alphabet) - 1)]); break;
                default: text.resize (at); break;
            }
            // A cut at position 0 empties the text, and the next edit would then compute random()
            // % 0.
            if (text.empty())
                text = "{";
        }

        temp.getFile().replaceWithData (text.data(), text.size());
        try
        {
            loadComponentDefinitionsFile (path, temp.getFile().getParentDirectory());
            ++loaded;
        }
        catch (const std::exception&)
        {
        }
    }

    // At least one round has to be rejected; a loader that accepted everything would pass the loop
    // unnoticed.
    EXPECT_LT (loaded, 3000);
}
