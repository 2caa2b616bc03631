// The VST2 instrument in a host built on fst's VST2 layouts (Debian's JUCE hosting, as Giada
// has it): its calls while scanning, loading, playing and reopening, each struct it hands over
// on the heap at the size that host allocates. Such a host's pin properties are 80 bytes, and its
// speaker arrangements hold the header alone (fst declares the speakers as a flexible array, so
// JUCE's hosting allocates no room for them and writes the speakers past its own block). Under
// AddressSanitizer a read or write of the instrument beyond those sizes is reported; the host's
// own writes are not reproduced here.
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

// Opcodes of the calls below, written out independently of platform/vst2.
enum : int32_t
{
    opIdentify = 22,
    opGetOutputProperties = 34,
    opConnectOutput = 32,
    opSetSpeakerArrangement = 42,
    opGetEffectName = 45,
    opGetVendorString = 47,
    opCanDo = 51
};

constexpr size_t fstPinPropertiesBytes = 80;
constexpr size_t fstArrangementBytes = 8; // type and channel count; no room for speakers
constexpr int32_t arrangementEmpty = -1, arrangementStereo = 1;

struct Instance
{
    explicit Instance (rawhost::Vst2EntryPoint entry)
        : effect (entry (reinterpret_cast<Vst2::audioMasterCallback> (&rawhost::hostCallback)))
    {
    }

    Vst2::VstIntPtr dispatch (int32_t op, int32_t index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, op, index, value, ptr, opt);
    }

    // Each output's pin properties, into a block of the host's size.
    void readOutputPins()
    {
        for (int32_t channel = 0; channel < effect->numOutputs; ++channel)
        {
            auto pin = std::make_unique<char[]> (fstPinPropertiesBytes);
            EXPECT_EQ (dispatch (opGetOutputProperties, channel, 0, pin.get()), 1);
        }
    }

    // The arrangements as that host sends them: header-only blocks saying no inputs, stereo out.
    Vst2::VstIntPtr setArrangements()
    {
        auto in = std::make_unique<int32_t[]> (fstArrangementBytes / sizeof (int32_t));
        auto out = std::make_unique<int32_t[]> (fstArrangementBytes / sizeof (int32_t));
        in[0] = arrangementEmpty;
        in[1] = 0;
        out[0] = arrangementStereo;
        out[1] = 2;
        return dispatch (opSetSpeakerArrangement, 0, reinterpret_cast<Vst2::VstIntPtr> (in.get()), out.get());
    }

    // Created as that host creates one: identified, set up and opened, then its buses queried.
    void open()
    {
        dispatch (opIdentify);
        dispatch (rawhost::opSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch (rawhost::opSetBlockSize, 0, 512);
        dispatch (rawhost::opOpen);
        readOutputPins();
        EXPECT_EQ (setArrangements(), 1);
        readOutputPins();
        dispatch (rawhost::opSetProgram, 0, 0);
        for (int32_t i = effect->numOutputs; --i >= 0;)
            dispatch (opConnectOutput, i, 1);
        char text[512] {};
        dispatch (opGetEffectName, 0, 0, text);
        dispatch (opGetVendorString, 0, 0, text);
        dispatch (opCanDo, 0, 0, const_cast<char*> ("receiveVstMidiEvent"));
    }

    // Prepared as that host prepares it to play (the arrangements again), then a note played.
    float playNote()
    {
        EXPECT_EQ (setArrangements(), 1);
        dispatch (rawhost::opSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (rawhost::opSetBlockSize, 0, 512);
        dispatch (rawhost::opMainsChanged, 0, 1);
        std::vector<float> left (512), right (512);
        float* outputs[] = { left.data(), right.data() };
        float peak = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            rawhost::RawMidiEvent on { 1, 32, 0, 0, 0, 0, { 0x90, 60, 100, 0 }, 0, 0, 0, 0 };
            rawhost::RawEvents events { 1, 0, { &on, nullptr } };
            if (block == 0)
                dispatch (rawhost::opProcessEvents, 0, 0, &events);
            effect->processReplacing (effect, nullptr, outputs, 512);
            for (size_t i = 0; i < left.size(); ++i)
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        }
        return peak;
    }

    std::vector<uint8_t> chunk()
    {
        void* data = nullptr;
        const auto size = dispatch (rawhost::opGetChunk, 0, 0, &data);
        return size > 0 && data != nullptr ? std::vector<uint8_t> (static_cast<uint8_t*> (data), static_cast<uint8_t*> (data) + size)
                                           : std::vector<uint8_t> {};
    }

    void close() { rawhost::closeVst2Instance (effect); }

    Vst2::AEffect* effect;
};
} // namespace

TEST (Vst2FstHost, ScansLoadsPlaysAndReopensWithTheHostsStructSizes)
{
    rawhost::Library library (ORRINVALE_VST2);
    const auto entry = library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain");
    ASSERT_NE (entry, nullptr) << library.getError();

    // The scan: an instance opened, described and closed.
    {
        Instance scanned (entry);
        ASSERT_NE (scanned.effect, nullptr);
        EXPECT_EQ (scanned.effect->numOutputs, 2);
        scanned.open();
        scanned.dispatch (rawhost::opOpen); // the scan opens it once more before it lets it go
        scanned.close();
    }

    // Loaded into a track, played, a value changed and the project saved.
    std::vector<uint8_t> saved;
    float edited = 0.0f;
    {
        Instance loaded (entry);
        ASSERT_NE (loaded.effect, nullptr);
        loaded.open();
        EXPECT_GT (loaded.playNote(), 0.01f);
        loaded.effect->setParameter (loaded.effect, 9, 0.3125f);
        edited = loaded.effect->getParameter (loaded.effect, 9);
        saved = loaded.chunk();
        loaded.close();
    }
    ASSERT_FALSE (saved.empty());

    // The project reopened: the state comes back, and the instrument plays.
    Instance reopened (entry);
    ASSERT_NE (reopened.effect, nullptr);
    reopened.open();
    reopened.dispatch (rawhost::opSetChunk, 0, (Vst2::VstIntPtr) saved.size(), saved.data());
    EXPECT_EQ (reopened.effect->getParameter (reopened.effect, 9), edited);
    EXPECT_GT (reopened.playNote(), 0.01f);
    reopened.close();
}
