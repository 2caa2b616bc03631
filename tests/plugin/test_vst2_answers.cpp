// What the VST2 client answers a host, held against the format: double precision offered and taken
// only where double blocks play, a tail that is a number at any rate, events of types the format
// does not list skipped unread, texts within the format's buffers, chunks that stay valid for the
// thread they were handed to, the host's own value change not told back to it (while what that
// change moves is), and a block before the instance was switched on that allocates nothing.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/FormatCases.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/fixture/FixtureSynth.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

using orrinvale::test::FixtureSynth;

// ABI numbers, written out independently of platform/vst2.
enum : int32_t
{
    precision32 = 0,
    precision64 = 1,
    flagCanDoubleReplacing = 1 << 12,
    midiEventType = 1
};

// The format's buffers for the effect's name, the vendor's and the product's, terminator included.
constexpr size_t effectNameBuffer = 32, vendorBuffer = 64, productBuffer = 64;

// The values the host was told of, by parameter index.
std::atomic<int> automated[8];

Vst2::VstIntPtr countingHost (Vst2::AEffect*, int32_t opcode, int32_t index, Vst2::VstIntPtr, void*, float)
{
    if (opcode == rawhost::hostVersion)
        return 2400;
    if (opcode == rawhost::hostAutomate && index >= 0 && index < (int32_t) std::size (automated))
        ++automated[index];
    return 0;
}

// An instance of a library, opened and set up as a host does before it switches it on.
class Instance
{
public:
    explicit Instance (const char* path)
        : library (path), entry (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain")),
          effect (entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (&countingHost)) : nullptr)
    {
        for (auto& count : automated)
            count = 0;
        if (effect == nullptr)
            return;
        dispatch (rawhost::opOpen);
        dispatch (rawhost::opSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (rawhost::opSetBlockSize, 0, blockSize);
    }

    ~Instance()
    {
        if (effect == nullptr)
            return;
        dispatch (rawhost::opMainsChanged, 0, 0);
        dispatch (rawhost::opClose);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    Vst2::VstIntPtr dispatch (int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, op, index, value, ptr, opt);
    }

    Vst2::VstIntPtr ask (const char* question)
    {
        std::string text (question);
        return dispatch (rawhost::opCanDo, 0, 0, text.data());
    }

    // Events of the given types, each carrying a note-on's bytes.
    void sendEvents (const std::vector<int32_t>& types)
    {
        std::vector<rawhost::RawMidiEvent> events (types.size());
        std::vector<void*> list;
        for (size_t i = 0; i < types.size(); ++i)
        {
            events[i].type = types[i];
            events[i].byteSize = sizeof (rawhost::RawMidiEvent);
            events[i].midiData[0] = 0x90;
            events[i].midiData[1] = 69;
            events[i].midiData[2] = 100;
            list.push_back (&events[i]);
        }
        // The list's header, then its pointers, as the format lays it out.
        std::vector<intptr_t> block (2 + list.size());
        block[0] = (intptr_t) list.size();
        std::memcpy (block.data() + 2, list.data(), list.size() * sizeof (void*));
        dispatch (rawhost::opProcessEvents, 0, 0, block.data());
    }

    // The loudest sample of a few blocks of the given sample type.
    template <typename Sample>
    Sample play (int blocks = 8)
    {
        std::vector<Sample> left (blockSize), right (blockSize);
        Sample* outputs[] = { left.data(), right.data() };
        Sample peak = 0;
        for (int i = 0; i < blocks; ++i)
        {
            if constexpr (std::is_same_v<Sample, double>)
                effect->processDoubleReplacing (effect, nullptr, outputs, blockSize);
            else
                effect->processReplacing (effect, nullptr, outputs, blockSize);
            for (size_t s = 0; s < left.size(); ++s)
                peak = std::max ({ peak, std::abs (left[s]), std::abs (right[s]) });
        }
        return peak;
    }

    static constexpr int blockSize = 256;

    rawhost::Library library;
    const rawhost::Vst2EntryPoint entry;
    Vst2::AEffect* const effect;
};

struct Built
{
    const char* path;
};

// Double precision is offered exactly where the client plays double blocks, taken only then, and
// such blocks then sound as float blocks do; single precision is always taken.
void doublePrecision (const Built& built)
{
    Instance instance (built.path);
    ASSERT_NE (instance.effect, nullptr) << instance.library.getError();
    const bool offered = (instance.effect->flags & flagCanDoubleReplacing) != 0;
    EXPECT_EQ (offered, instance.effect->processDoubleReplacing != nullptr);
    EXPECT_EQ (instance.dispatch (rawhost::opSetProcessPrecision, 0, precision64), offered ? 1 : 0);

    if (offered)
    {
        instance.dispatch (rawhost::opMainsChanged, 0, 1);
        instance.sendEvents ({ midiEventType });
        EXPECT_GT (instance.play<double>(), 0.01);
        instance.dispatch (rawhost::opMainsChanged, 0, 0);
    }

    EXPECT_EQ (instance.dispatch (rawhost::opSetProcessPrecision, 0, precision32), 1);
    instance.dispatch (rawhost::opMainsChanged, 0, 1);
    instance.sendEvents ({ midiEventType });
    EXPECT_GT (instance.play<float>(), 0.01f);
}

[[maybe_unused]] const bool precisionRegistered =
    formatcases::registerCase<Built> ("Vst2Answers", doublePrecision,
                                      { { "DoublePrecisionOnlyWhereDoubleBlocksPlayInTheFixture", { ORRINVALE_FIXTURE_VST2 } },
                                        { "DoublePrecisionOnlyWhereDoubleBlocksPlayInTheInstrument", { ORRINVALE_VST2 } } },
                                      __FILE__, __LINE__);

// The names go into buffers of exactly the format's sizes (AddressSanitizer sees a write past
// them). The text of any value a host with the Cockos extensions asks goes into a buffer whose size
// the call does not say: it stays within the bytes effGetParamDisplay's text takes (24 and the
// terminator), whatever the parameter and value.
void textsWithinBuffers (const Built& built)
{
    constexpr int32_t cockosParamDisplay = 7;
    constexpr Vst2::VstIntPtr cockosAnswered = 0xbeef;
    constexpr size_t displayBytes = 25;
    constexpr char untouched = 0x7f;

    Instance instance (built.path);
    ASSERT_NE (instance.effect, nullptr) << instance.library.getError();

    for (const auto& [op, bytes] : { std::pair<int32_t, size_t> { rawhost::opGetEffectName, effectNameBuffer },
                                     std::pair<int32_t, size_t> { rawhost::opGetVendorString, vendorBuffer },
                                     std::pair<int32_t, size_t> { rawhost::opGetProductString, productBuffer } })
    {
        auto buffer = std::make_unique<char[]> (bytes);
        EXPECT_EQ (instance.dispatch (op, 0, 0, buffer.get()), 1);
        EXPECT_NE (std::memchr (buffer.get(), 0, bytes), nullptr) << "opcode " << op;
        EXPECT_GT (std::strlen (buffer.get()), 0u) << "opcode " << op;
    }

    int longest = 0;
    for (int32_t index = 0; index < instance.effect->numParams; ++index)
    {
        for (const float value : { 0.0f, 0.37f, 0.5f, 1.0f })
        {
            char buffer[256];
            std::memset (buffer, untouched, sizeof (buffer));
            if (instance.dispatch (rawhost::opVendorSpecific, cockosParamDisplay, index, buffer, value) != cockosAnswered)
                continue;
            const auto* end = static_cast<const char*> (std::memchr (buffer, 0, displayBytes));
            ASSERT_NE (end, nullptr) << "parameter " << index << " at " << value << ": " << std::string (buffer, displayBytes);
            EXPECT_TRUE (std::all_of (buffer + displayBytes, std::end (buffer), [&] (char c) { return c == untouched; }))
                << "parameter " << index << " at " << value;
            longest = std::max (longest, (int) (end - buffer));
        }
    }
    EXPECT_GT (longest, 0) << "no value text was answered";
}

// The fixture has a value whose text is longer than the bytes a value's text takes.
[[maybe_unused]] const bool textsRegistered =
    formatcases::registerCase<Built> ("Vst2Answers", textsWithinBuffers,
                                      { { "TextsStayWithinTheFormatsBuffersInTheFixture", { ORRINVALE_FIXTURE_VST2 } },
                                        { "TextsStayWithinTheFormatsBuffersInTheInstrument", { ORRINVALE_VST2 } } },
                                      __FILE__, __LINE__);
} // namespace

// The fixture's tail is half a second. A rate that is no rate (which the processor refuses) gives
// no tail; an endless or huge one the most the answer holds.
TEST (Vst2Answers, TheTailIsANumberOfSamplesAtAnyRate)
{
    constexpr auto most = (Vst2::VstIntPtr) std::numeric_limits<int32_t>::max();
    const struct
    {
        float rate;
        Vst2::VstIntPtr tail;
    } cases[] = { { std::numeric_limits<float>::quiet_NaN(), 0 },
                  { std::numeric_limits<float>::infinity(), most },
                  { -std::numeric_limits<float>::infinity(), 0 },
                  { 0.0f, 0 },
                  { -44100.0f, 0 },
                  { 1.0e30f, most },
                  { 96000.0f, 48000 } };

    Instance instance (ORRINVALE_FIXTURE_VST2);
    ASSERT_NE (instance.effect, nullptr) << instance.library.getError();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate));
        instance.dispatch (rawhost::opSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ (instance.dispatch (rawhost::opGetTailSize), c.tail);
    }
}

// A host's event list may hold types the format does not list: they are skipped without being read
// as the format's own (UBSan reports such a read), and the events beside them play.
TEST (Vst2Answers, EventsOfUnlistedTypesAreSkipped)
{
    const struct
    {
        std::vector<int32_t> types;
        bool sounds;
    } cases[] = { { { 99, -1, 0x7fffffff }, false }, { { -7, midiEventType, 1000 }, true } };

    for (const auto& c : cases)
    {
        Instance instance (ORRINVALE_FIXTURE_VST2);
        ASSERT_NE (instance.effect, nullptr) << instance.library.getError();
        instance.dispatch (rawhost::opMainsChanged, 0, 1);
        instance.sendEvents (c.types);
        EXPECT_EQ (instance.play<float>() > 0.01f, c.sounds) << "types " << ::testing::PrintToString (c.types);
    }
}

// A host saving and restoring at once hands back the very chunk it was given: it restores.
TEST (Vst2Chunks, AChunkHandedBackByItsOwnPointerRestores)
{
    constexpr int32_t gain = 0;
    Instance instance (ORRINVALE_FIXTURE_VST2);
    ASSERT_NE (instance.effect, nullptr) << instance.library.getError();
    instance.effect->setParameter (instance.effect, gain, 0.75f);
    const auto saved = instance.effect->getParameter (instance.effect, gain);

    void* data = nullptr;
    const auto size = instance.dispatch (rawhost::opGetChunk, 0, 0, &data);
    ASSERT_GT (size, 0);
    ASSERT_NE (data, nullptr);
    instance.effect->setParameter (instance.effect, gain, 0.125f);
    instance.dispatch (rawhost::opSetChunk, 0, size, data);
    EXPECT_EQ (instance.effect->getParameter (instance.effect, gain), saved);
}

// A chunk handed to one host thread stays as it was handed while another thread saves or restores.
TEST (Vst2Chunks, AChunkStaysValidWhateverAnotherThreadDoes)
{
    constexpr int32_t gain = 0;
    const struct
    {
        const char* name;
        void (*otherThread) (Instance&);
    } cases[] = { { "another thread saves",
                    [] (Instance& i)
                    {
                        void* data = nullptr;
                        i.dispatch (rawhost::opGetChunk, 0, 0, &data);
                    } },
                  { "another thread restores", [] (Instance& i)
                    {
                        void* data = nullptr;
                        const auto size = i.dispatch (rawhost::opGetChunk, 0, 0, &data);
                        const std::vector<char> copy (static_cast<char*> (data), static_cast<char*> (data) + size);
                        i.dispatch (rawhost::opSetChunk, 0, size, const_cast<char*> (copy.data()));
                    } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance instance (ORRINVALE_FIXTURE_VST2);
        ASSERT_NE (instance.effect, nullptr) << instance.library.getError();
        instance.effect->setParameter (instance.effect, gain, 0.75f);

        void* data = nullptr;
        const auto size = instance.dispatch (rawhost::opGetChunk, 0, 0, &data);
        ASSERT_GT (size, 0);
        const std::vector<char> handed (static_cast<char*> (data), static_cast<char*> (data) + size);

        instance.effect->setParameter (instance.effect, gain, 0.25f);
        std::thread other ([&] { c.otherThread (instance); });
        other.join();
        EXPECT_TRUE (std::equal (handed.begin(), handed.end(), static_cast<const char*> (data)));
    }
}

// The host's set is not told back to it, but what the set moves is, even when the processor tells
// that first (the fixture, armed, moves its octave from inside the set of its gain).
TEST (Vst2Answers, WhatAHostsSetMovesIsToldAndTheSetIsNot)
{
    constexpr int32_t gain = 0, octave = 1;
    Instance instance (ORRINVALE_FIXTURE_VST2);
    ASSERT_NE (instance.effect, nullptr) << instance.library.getError();
    const auto octaveBefore = instance.effect->getParameter (instance.effect, octave);
    EXPECT_EQ (instance.ask (FixtureSynth::movesOctaveInsideNextGainSetQuestion), 1);

    instance.effect->setParameter (instance.effect, gain, 0.875f);
    EXPECT_NE (instance.effect->getParameter (instance.effect, octave), octaveBefore);
    EXPECT_EQ (automated[octave].load(), 1) << "the octave the set moved was not told";
    EXPECT_EQ (automated[gain].load(), 0) << "the host's own set was told back to it";
}

// A host that plays before switching the instance on: the instrument's blocks are silent and
// allocate nothing on the audio thread (the instance is made ready by the switch-on, on the host's
// thread); it plays once switched on.
TEST (Vst2Answers, BlocksBeforeTheSwitchOnAreSilentAndAllocateNothing)
{
    Instance instance (ORRINVALE_VST2);
    ASSERT_NE (instance.effect, nullptr) << instance.library.getError();

    std::vector<float> left (Instance::blockSize, 1.0f), right (Instance::blockSize, 1.0f);
    float* outputs[] = { left.data(), right.data() };
    instance.sendEvents ({ midiEventType });
    {
        const testsupport::AllocationCounter allocations;
        for (int block = 0; block < 4; ++block)
            instance.effect->processReplacing (instance.effect, nullptr, outputs, Instance::blockSize);
        EXPECT_EQ (allocations.count(), 0);
        EXPECT_EQ (allocations.frees(), 0);
        if (testsupport::mallocsCounted())
        {
            EXPECT_EQ (allocations.mallocs(), 0);
        }
    }
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float s) { return s == 0.0f; }));

    instance.dispatch (rawhost::opMainsChanged, 0, 1);
    EXPECT_TRUE (testsupport::waitUntil (
        [&]
        {
            instance.sendEvents ({ midiEventType });
            return instance.play<float> (2) > 0.0f;
        }))
        << "silent once switched on";
}
