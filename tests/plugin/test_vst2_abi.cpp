// The VST2 plug-in as a VST2 host sees it: the built library is opened with dlopen and driven
// through its entry point with the opcode numbers and struct layouts of the VST2 ABI, written
// out here independently of platform/vst2 so that a wrong value there shows as a failure.
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/fixture/FixtureSynth.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace Vst2
{
struct AEffect;
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace
{
// ABI opcode numbers.
enum : int32_t
{
    opOpen = 0,
    opSetProgram = 2,
    opSetSampleRate = 10,
    opSetBlockSize = 11,
    opMainsChanged = 12,
    opProcessEvents = 25,
    opGetOutputProperties = 34,
    opGetPlugCategory = 35,
    opSetBypass = 44,
    opGetEffectName = 45,
    opGetVendorString = 47,
    opCanDo = 51,
    opGetTailSize = 52,
    opKeysRequired = 57,
    opGetSpeakerArrangement = 69,
    opGetNumMidiInputChannels = 78,
    opGetNumMidiOutputChannels = 79,
    opClose = 1
};
enum : int32_t
{
    hostVersion = 1,
    hostGetTime = 7,
    hostIOChanged = 13,
    hostUpdateDisplay = 42
};

std::atomic<uint64_t> hostOpcodesSeen { 0 };

// The host's time info: exactly the ABI's 88 bytes on the heap, so that the ASan run catches
// a plug-in that reads fields where a longer layout would put them.
std::vector<uint8_t> makeTimeInfo()
{
    std::vector<uint8_t> info (88, 0);
    auto putDouble = [&] (size_t at, double v) { std::memcpy (info.data() + at, &v, 8); };
    auto putInt = [&] (size_t at, int32_t v) { std::memcpy (info.data() + at, &v, 4); };
    putDouble (8, 48000.0); // sample rate
    putDouble (32, 120.0);  // tempo
    putInt (64, 4);         // time signature 4/4
    putInt (68, 4);
    putInt (76, 1);                                                       // SMPTE 25 fps
    putInt (84, (1 << 1) | (1 << 9) | (1 << 10) | (1 << 13) | (1 << 14)); // playing; ppq, tempo, signature, SMPTE valid
    return info;
}
std::vector<uint8_t> hostTimeInfo = makeTimeInfo();

Vst2::VstIntPtr hostCallback (Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float)
{
    if (opcode >= 0 && opcode < 64)
        hostOpcodesSeen.fetch_or (uint64_t { 1 } << opcode);
    if (opcode == hostGetTime)
        return reinterpret_cast<Vst2::VstIntPtr> (hostTimeInfo.data());
    return opcode == hostVersion ? 2400 : 0;
}

using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

class Vst2Abi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = dlopen (ORRINVALE_FIXTURE_VST2, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
        ASSERT_NE (entry, nullptr);
        effect = entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback));
        ASSERT_NE (effect, nullptr);
        dispatch (opOpen);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            dispatch (opClose);
        // The library stays loaded: JUCE inside it keeps process-wide state until exit.
    }

    Vst2::VstIntPtr dispatch (int32_t opcode, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void* library = nullptr;
    Vst2::AEffect* effect = nullptr;
};

constexpr int32_t fourCC (const char* c)
{
    return (int32_t) (((uint32_t) (uint8_t) c[0] << 24) | ((uint32_t) (uint8_t) c[1] << 16) | ((uint32_t) (uint8_t) c[2] << 8)
                      | (uint32_t) (uint8_t) c[3]);
}
} // namespace

TEST_F (Vst2Abi, EntryReportsIdentity)
{
    EXPECT_EQ (effect->magic, fourCC ("VstP"));
    EXPECT_EQ (effect->uniqueID, fourCC ("Ofx1"));
    EXPECT_EQ (effect->numInputs, 0);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->numParams, 2);
    const auto flags = (int64_t) effect->flags;
    EXPECT_NE (flags & (1 << 8), 0) << "is a synth";
    EXPECT_NE (flags & (1 << 5), 0) << "stores state as chunks";
    EXPECT_NE (flags & (1 << 4), 0) << "processes replacing";

    char text[256] = {};
    dispatch (opGetEffectName, 0, 0, text);
    EXPECT_STREQ (text, "OrrinvaleFixture");
    std::memset (text, 0, sizeof (text));
    dispatch (opGetVendorString, 0, 0, text);
    EXPECT_STREQ (text, "Zelphonic");
    EXPECT_EQ (dispatch (opGetPlugCategory), 2) << "synth category";
}

// The opcodes that fst leaves without their ABI numbers reach JUCE's handlers.
// An instance is made and closed without holding the MessageManager's lock for its processor:
// all that lock covers, a host's GUI thread serving an open editor waits for, and building and
// deleting the processor is most of making and closing an instance.
TEST_F (Vst2Abi, TheProcessorIsBuiltAndDeletedWithoutTheMessageLock)
{
    using orrinvale::test::FixtureSynth;
    std::string built (FixtureSynth::builtHoldingMessageLockQuestion), deleted (FixtureSynth::deletedHoldingMessageLockQuestion);
    EXPECT_EQ (dispatch (opCanDo, 0, 0, built.data()), -1);

    auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
    auto* other = entry (reinterpret_cast<Vst2::audioMasterCallback> (&hostCallback));
    ASSERT_NE (other, nullptr);
    other->dispatcher (other, opOpen, 0, 0, nullptr, 0.0f);
    other->dispatcher (other, opClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ (dispatch (opCanDo, 0, 0, deleted.data()), -1);
}

TEST_F (Vst2Abi, OpcodesReachTheirHandlers)
{
    dispatch (opSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch (opSetBlockSize, 0, 256);
    EXPECT_EQ (dispatch (opGetNumMidiInputChannels), 16);
    EXPECT_EQ (dispatch (opGetNumMidiOutputChannels), 0);
    EXPECT_EQ (dispatch (opGetTailSize), 24000) << "0.5 s of tail at 48 kHz";
    EXPECT_EQ (dispatch (opKeysRequired), 0);
    EXPECT_EQ (dispatch (opSetBypass, 0, 1), 1);
    EXPECT_EQ (dispatch (opSetBypass, 0, 0), 1);
}

TEST_F (Vst2Abi, PluginNotifiesHostWithAbiOpcodes)
{
    hostOpcodesSeen = 0;
    dispatch (opSetProgram, 0, 1); // the fixture announces a display and I/O change
    const auto wanted = (uint64_t { 1 } << hostUpdateDisplay) | (uint64_t { 1 } << hostIOChanged);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) testsupport::hangLimitMs;
    while ((hostOpcodesSeen.load() & wanted) != wanted && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (hostOpcodesSeen.load() & wanted, wanted);
}

// JUCE writes "limit + 1" bytes into the pin labels. A host's 128-byte pin-properties struct
// must come back with every field intact and nothing written past the label fields.
TEST_F (Vst2Abi, PinPropertiesStayInsideTheirFields)
{
    constexpr uint8_t canary = 0xa5;
    const std::string busName = orrinvale::test::FixtureSynth::outputBusName;
    ASSERT_GT (busName.size(), 64u) << "the fixture's bus name must overflow a careless label copy";

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        uint8_t raw[128 + 32];
        std::memset (raw, canary, sizeof (raw));
        ASSERT_EQ (dispatch (opGetOutputProperties, channel, 0, raw), 1);

        const char* label = reinterpret_cast<const char*> (raw);
        const auto labelLength = strnlen (label, 64);
        ASSERT_LT (labelLength, 64u) << "label is terminated inside its 64 bytes";
        EXPECT_EQ (std::string (label, labelLength), busName.substr (0, 63));

        int32_t flags, arrangement;
        std::memcpy (&flags, raw + 64, 4);
        std::memcpy (&arrangement, raw + 68, 4);
        const int32_t active = 1, stereo = 2, useSpeaker = 4;
        EXPECT_EQ (flags, active | useSpeaker | (channel == 0 ? stereo : 0));
        EXPECT_EQ (arrangement, 1) << "stereo arrangement";

        const char* shortLabel = reinterpret_cast<const char*> (raw + 72);
        const auto shortLength = strnlen (shortLabel, 8);
        ASSERT_LT (shortLength, 8u) << "short label is terminated inside its 8 bytes";
        EXPECT_EQ (std::string (shortLabel, shortLength), busName.substr (0, 7));

        for (size_t i = 80; i < sizeof (raw); ++i)
            ASSERT_EQ (raw[i], canary) << "byte " << i << " past the labels was written";
    }
}

TEST_F (Vst2Abi, SpeakerArrangementIsStereo)
{
    void* in = nullptr;
    void* out = nullptr;
    ASSERT_EQ (dispatch (opGetSpeakerArrangement, 0, reinterpret_cast<Vst2::VstIntPtr> (&in), &out), 1);
    ASSERT_NE (out, nullptr);
    int32_t header[2];
    std::memcpy (header, out, sizeof (header));
    EXPECT_EQ (header[0], 1) << "stereo";
    ASSERT_EQ (header[1], 2);
    // Speaker properties are 112 bytes each, their type at offset 80; left is 1, right is 2.
    for (int i = 0; i < 2; ++i)
    {
        int32_t type;
        std::memcpy (&type, static_cast<const uint8_t*> (out) + 8 + 112 * i + 80, 4);
        EXPECT_EQ (type, i + 1);
    }
}

TEST_F (Vst2Abi, MidiEventPlaysANote)
{
    constexpr int frames = 4800;
    dispatch (opSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch (opSetBlockSize, 0, frames);
    dispatch (opMainsChanged, 0, 1);

    using rawhost::RawEvents;
    using rawhost::RawMidiEvent;
    static_assert (sizeof (RawMidiEvent) == 32);
    RawMidiEvent note { 1, 32, 100, 0, 0, 0, { 0x90, 69, 100, 0 }, 0, 0, 0, 0 };
    RawEvents events { 1, 0, { &note, nullptr } };
    dispatch (opProcessEvents, 0, 0, &events);
    hostOpcodesSeen = 0;

    std::vector<float> left (frames, 1.0f), right (frames, 1.0f);
    float* outputs[] = { left.data(), right.data() };
    float* inputs[] = { nullptr };
    effect->processReplacing (effect, inputs, outputs, frames);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (left[(size_t) i], 0.0f) << "silent before the event's offset, sample " << i;
    float peak = 0.0f;
    for (auto s : left)
    {
        ASSERT_TRUE (std::isfinite (s));
        peak = std::max (peak, std::abs (s));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_EQ (left, right);
    EXPECT_NE (hostOpcodesSeen.load() & (uint64_t { 1 } << hostGetTime), 0u) << "asked the host for its time info";
    dispatch (opMainsChanged, 0, 0);
}
