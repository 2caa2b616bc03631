// The VST3 component's state through host streams that do not serve every call in full: a save
// into a stream that takes less than it is given, and restores from streams that fail part-way,
// end early, give their bytes in pieces, hold no state at all or only read on from where the host
// left them. The host must hear failure for a save or a restore that did not happen whole, and a
// failed restore must leave the state the instrument had; the controller answers what it did with
// the state it is handed. Large states: read in time linear in their size, and refused in both
// formats past the largest the instrument takes.
#include "shell/AudioPluginInstanceWithPresets.h"
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
auto* const demoHome =
    static_cast<audiochecks::DemoHomeEnvironment*> (::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment()));

using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;

constexpr int32 unlimited = std::numeric_limits<int32>::max();

// A host's stream over bytes in memory that serves at most `perCall` bytes a call (writes take
// half of what they are given with `halfWrites`), and once `failAfter` bytes have been read
// answers every read with kResultFalse and nothing. With `sized` it tells its size (ISizeableStream),
// `declaredSize` when that is set, as hosts with memory streams do. A stream that only reads on
// refuses to seek (`seeks` false) and may not tell where it stands (`tells` false); one with
// `copiesNothing` says it read what was asked and copies none of it.
class HostStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit HostStream (std::vector<uint8_t> bytes = {}) : data (std::move (bytes)) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (iid, Steinberg::IBStream_iid) || iidEqual (iid, Steinberg::FUnknown_iid))
            *obj = static_cast<Steinberg::IBStream*> (this);
        else if (sized && iidEqual (iid, Steinberg::ISizeableStream_iid))
            *obj = static_cast<Steinberg::ISizeableStream*> (this);
        else
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A reader reads into a block of its own: a read that asks for room reaching further than
        // the one before means the block grew, and what it held (all read so far) moved.
        if (const auto roomEnd = position + numBytes; roomEnd > furthestRoom)
        {
            if (furthestRoom > 0)
                movedOnGrowth += position;
            furthestRoom = roomEnd;
        }
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (position >= failAfter)
            return Steinberg::kResultFalse;
        const auto left = std::min<int64> ((int64) data.size(), failAfter) - position;
        const auto n = (int32) std::max<int64> (0, std::min<int64> ({ (int64) numBytes, left, (int64) perCall }));
        if (n > 0 && ! copiesNothing)
            std::memcpy (buffer, data.data() + position, (size_t) n);
        position += n;
        furthestRead = std::max (furthestRead, position);
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const int32 n = halfWrites ? numBytes / 2 : numBytes;
        data.insert (data.end(), static_cast<const uint8_t*> (buffer), static_cast<const uint8_t*> (buffer) + n);
        position += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = n;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        if (! seeks)
            return Steinberg::kNotImplemented;
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
        if (base + pos < 0)
            return Steinberg::kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (! tells)
            return Steinberg::kNotImplemented;
        *pos = position;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = declaredSize >= 0 ? declaredSize : (int64) data.size();
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return Steinberg::kNotImplemented; }

    // Where the next read starts, as the host left the stream.
    void standAt (int64 where) { position = where; }

    std::vector<uint8_t> data;
    bool sized = false, halfWrites = false, seeks = true, tells = true, copiesNothing = false;
    int64 declaredSize = -1, failAfter = std::numeric_limits<int64>::max();
    int32 perCall = unlimited;
    // What the reader did: the bytes it moved growing its block, and how far it read.
    int64 movedOnGrowth = 0, furthestRead = 0;

private:
    int64 position = 0, furthestRoom = 0;
};

std::vector<uint8_t> savedState (Steinberg::Vst::IComponent& component)
{
    HostStream stream;
    EXPECT_EQ (component.getState (&stream), Steinberg::kResultOk);
    return stream.data;
}

juce::MemoryBlock asBlock (const std::vector<uint8_t>& bytes) { return { bytes.data(), bytes.size() }; }

// The saved state with a value that is not the defaults', so that a restore of it shows.
std::vector<uint8_t> withCutoff (std::vector<uint8_t> state, float value)
{
    const auto start = statechunk::chunkStart (asBlock (state));
    EXPECT_TRUE (start.has_value());
    if (start)
        std::memcpy (state.data() + *start + 8 + 72 + 4 * OrrinvaleParameter::cutoff, &value, sizeof (value));
    return state;
}

// The state followed by zeros up to `size` bytes: a valid state, however large (the instrument
// reads what it knows and ignores the rest).
std::vector<uint8_t> paddedTo (std::vector<uint8_t> state, size_t size)
{
    state.resize (size);
    return state;
}

float cutoffOf (const std::vector<uint8_t>& state)
{
    const auto values = statechunk::payloadValues (asBlock (state));
    return values.empty() ? -1.0f : values[(size_t) OrrinvaleParameter::cutoff];
}

class OrrinvaleVst3StateStreams : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (instance.isReady()) << instance.error; }

    rawhost::Vst3Instance instance { ORRINVALE_VST3 };
};
} // namespace

// A save into a stream that takes half of each write is a failure; into one that takes all, it
// succeeds (the same state a second time).
TEST_F (OrrinvaleVst3StateStreams, ASaveIntoAStreamThatTakesLessFails)
{
    auto& component = *instance.component;
    const auto whole = savedState (component);
    ASSERT_GT (whole.size(), 100u);

    HostStream halfTaker;
    halfTaker.halfWrites = true;
    EXPECT_NE (component.getState (&halfTaker), Steinberg::kResultOk);
    EXPECT_LT (halfTaker.data.size(), whole.size());

    EXPECT_EQ (savedState (component), whole);
}

// Restores from streams that fail or end before the state's end answer failure and keep the state
// the instrument had; streams that give the whole state, in pieces or ending with a failed read
// past its end, restore it.
TEST_F (OrrinvaleVst3StateStreams, ARestoreSucceedsOnlyWithTheWholeState)
{
    auto& component = *instance.component;
    const auto defaults = savedState (component);
    const auto edited = withCutoff (defaults, 0.3125f);
    ASSERT_NE (cutoffOf (defaults), 0.3125f);

    const auto size = (int64) edited.size();
    const int64 never = std::numeric_limits<int64>::max();
    struct Case
    {
        const char* name;
        bool sized;
        int64 holds;     // bytes of the state the stream has
        int64 declares;  // the size a sized stream tells
        int64 failAfter; // bytes read before every read fails
        int32 perCall;
        bool restores;
    };
    const Case cases[] = {
        { "reads fail after 40 bytes", false, size, size, 40, unlimited, false },
        { "sized, reads fail after 40 bytes", true, size, size, 40, unlimited, false },
        { "sized, reads fail one byte before the end", true, size, size, size - 1, unlimited, false },
        { "sized, the first read fails", true, size, size, 0, unlimited, false },
        { "sized, ends after 40 bytes of the size it tells", true, 40, size, never, unlimited, false },
        { "in pieces of 7 bytes", false, size, size, never, 7, true },
        { "sized, in pieces of 7 bytes", true, size, size, never, 7, true },
        { "sized, telling more than it holds", true, size, 1 << 20, never, unlimited, true },
        { "reads fail past the end", false, size, size, size, unlimited, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The instrument holds the defaults, then is asked to restore the edited state.
        HostStream reset (defaults);
        ASSERT_EQ (component.setState (&reset), Steinberg::kResultTrue);

        HostStream stream ({ edited.begin(), edited.begin() + c.holds });
        stream.sized = c.sized;
        stream.declaredSize = c.declares;
        stream.failAfter = c.failAfter;
        stream.perCall = c.perCall;

        const auto answer = component.setState (&stream);
        const auto now = savedState (component);
        if (c.restores)
        {
            EXPECT_EQ (answer, Steinberg::kResultTrue);
            EXPECT_EQ (cutoffOf (now), 0.3125f);
        }
        else
        {
            EXPECT_NE (answer, Steinberg::kResultTrue);
            EXPECT_EQ (now, defaults);
        }
    }
}

// Every answer to a restore is true. Bytes that are no state (random ones, the largest state the
// instrument takes of zeros or of noise, a stream that says it read and copied nothing) answer
// failure and leave the state as it was; so does every cut of a real state, but for those that
// still hold its values (the whole, or cut inside its trailer), which answer ok and restore them.
TEST_F (OrrinvaleVst3StateStreams, ARestoreAnswersOkOnlyWhereItRestored)
{
    auto& component = *instance.component;
    const auto defaults = savedState (component);
    const auto edited = withCutoff (defaults, 0.3125f);
    constexpr auto limit = (size_t) AudioPluginInstanceWithPresets::maxStateBytes;

    // The answer, and the state the instrument holds after it, restored from the defaults.
    const auto restore = [&] (HostStream& stream)
    {
        HostStream reset (defaults);
        EXPECT_EQ (component.setState (&reset), Steinberg::kResultTrue);
        const auto answer = component.setState (&stream);
        return std::make_pair (answer, savedState (component));
    };
    const auto expectRefused = [&] (HostStream& stream)
    {
        const auto [answer, now] = restore (stream);
        EXPECT_NE (answer, Steinberg::kResultTrue);
        EXPECT_EQ (now, defaults) << "a refused restore changed the state";
    };

    std::mt19937 random (0x4f72536e);
    const auto noise = [&] (size_t size)
    {
        std::vector<uint8_t> bytes (size);
        std::generate (bytes.begin(), bytes.end(), [&] { return (uint8_t) random(); });
        return bytes;
    };

    for (int i = 0; i < 300; ++i)
    {
        SCOPED_TRACE ("random bytes " + std::to_string (i));
        HostStream stream (noise (1 + random() % (2 * edited.size())));
        expectRefused (stream);
    }
    for (const bool zeros : { true, false })
    {
        SCOPED_TRACE (zeros ? "the largest state, of zeros" : "the largest state, of noise");
        HostStream stream (zeros ? std::vector<uint8_t> (limit) : noise (limit));
        expectRefused (stream);
    }
    for (const bool sized : { false, true })
    {
        SCOPED_TRACE (sized ? "sized, copies nothing" : "copies nothing");
        HostStream stream (edited);
        stream.sized = sized;
        stream.copiesNothing = true;
        expectRefused (stream);
    }

    int restored = 0; // the whole state among them
    for (size_t cut = 0; cut <= edited.size(); ++cut)
    {
        SCOPED_TRACE ("the first " + std::to_string (cut) + " bytes of " + std::to_string (edited.size()));
        HostStream stream ({ edited.begin(), edited.begin() + (std::ptrdiff_t) cut });
        const auto [answer, now] = restore (stream);
        if (answer == Steinberg::kResultTrue)
        {
            EXPECT_EQ (cutoffOf (now), 0.3125f) << "answered ok, restored nothing";
            ++restored;
        }
        else
        {
            EXPECT_EQ (now, defaults) << "a refused restore changed the state";
        }
        if (cut == edited.size())
        {
            EXPECT_EQ (answer, Steinberg::kResultTrue) << "the whole state";
        }
    }
    EXPECT_GT (restored, 0);
}

// A host's stream is read from where it stands: one that cannot seek, nor tell where it stands,
// restores as one that can, and one a host left past bytes of its own (its header before the
// state) restores the state after them, whether it tells its size or not.
TEST_F (OrrinvaleVst3StateStreams, AStreamIsReadFromWhereItStands)
{
    auto& component = *instance.component;
    const auto defaults = savedState (component);
    const auto edited = withCutoff (defaults, 0.3125f);

    struct Case
    {
        const char* name;
        bool sized, seeks, tells;
        size_t hostsBytes;
    };
    const Case cases[] = {
        { "cannot seek", false, false, true, 0 },
        { "sized, cannot seek", true, false, true, 0 },
        { "sized, can neither seek nor tell", true, false, false, 0 },
        { "past 100 bytes of the host's", false, true, true, 100 },
        { "sized, past 100 bytes of the host's", true, true, true, 100 },
        { "sized, past 100 bytes of the host's, can neither seek nor tell", true, false, false, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostStream reset (defaults);
        ASSERT_EQ (component.setState (&reset), Steinberg::kResultTrue);

        std::vector<uint8_t> bytes (c.hostsBytes, 0xab);
        bytes.insert (bytes.end(), edited.begin(), edited.end());
        HostStream stream (bytes);
        stream.standAt ((int64) c.hostsBytes);
        stream.sized = c.sized;
        stream.seeks = c.seeks;
        stream.tells = c.tells;
        EXPECT_EQ (component.setState (&stream), Steinberg::kResultTrue);
        EXPECT_EQ (cutoffOf (savedState (component)), 0.3125f);
    }
}

// The controller answers what it did with the component's state a host hands it: ok where it took
// the values of the component it is connected to, failure where it is connected to none, and no
// stream is no argument.
TEST_F (OrrinvaleVst3StateStreams, TheControllerAnswersWhetherItTookTheState)
{
    const auto saved = savedState (*instance.component);
    HostStream handed (saved);
    EXPECT_EQ (instance.controller->setComponentState (&handed), Steinberg::kResultOk);
    EXPECT_EQ (instance.controller->setComponentState (nullptr), Steinberg::kInvalidArgument);

    const rawhost::HeldVst3Factory library (ORRINVALE_VST3);
    ASSERT_NE (library.factory, nullptr);
    Steinberg::TUID controllerClass {};
    ASSERT_EQ (instance.component->getControllerClassId (controllerClass), Steinberg::kResultOk);
    Steinberg::Vst::IEditController* alone = nullptr;
    ASSERT_EQ (library.factory->createInstance (controllerClass, rawhost::editControllerIid, reinterpret_cast<void**> (&alone)),
               Steinberg::kResultOk);
    ASSERT_NE (alone, nullptr);
    ASSERT_EQ (alone->initialize (nullptr), Steinberg::kResultOk);
    HostStream toAlone (saved);
    EXPECT_EQ (alone->setComponentState (&toAlone), Steinberg::kResultFalse) << "a controller connected to no component";
    alone->terminate();
    alone->release();
}

// A large state from a stream that cannot say its size, served whole or 4 KiB a read: read in
// time linear in its size. Growing the block by a share of what it holds moves less than three
// times the state in all; growing it by a constant step moved it again with every step.
TEST_F (OrrinvaleVst3StateStreams, AStateOfUnknownSizeIsReadInTimeLinearInItsSize)
{
    auto& component = *instance.component;
    const auto defaults = savedState (component);
    const auto large = paddedTo (withCutoff (defaults, 0.3125f), 8u << 20);

    for (const int32 perCall : { unlimited, 4096 })
    {
        SCOPED_TRACE (perCall);
        HostStream reset (defaults);
        ASSERT_EQ (component.setState (&reset), Steinberg::kResultTrue);

        HostStream stream (large);
        stream.perCall = perCall;
        EXPECT_EQ (component.setState (&stream), Steinberg::kResultTrue);
        EXPECT_EQ (cutoffOf (savedState (component)), 0.3125f);
        EXPECT_LT (stream.movedOnGrowth, 4 * (int64) large.size());
    }
}

// A state larger than the instrument takes is refused once that much is read, sized or not, and
// the instrument keeps its state; one of exactly that size restores.
TEST_F (OrrinvaleVst3StateStreams, AStateLargerThanTheInstrumentTakesIsRefused)
{
    auto& component = *instance.component;
    const auto defaults = savedState (component);
    const auto edited = withCutoff (defaults, 0.3125f);
    constexpr auto limit = (int64) AudioPluginInstanceWithPresets::maxStateBytes;

    struct Case
    {
        const char* name;
        int64 size;
        bool sized, restores;
    };
    for (const auto& c :
         { Case { "a megabyte more", limit + (1 << 20), false, false }, Case { "sized, a megabyte more", limit + (1 << 20), true, false },
           Case { "exactly the largest", limit, false, true } })
    {
        SCOPED_TRACE (c.name);
        HostStream reset (defaults);
        ASSERT_EQ (component.setState (&reset), Steinberg::kResultTrue);

        HostStream stream (paddedTo (edited, (size_t) c.size));
        stream.sized = c.sized;
        const auto answer = component.setState (&stream);
        if (c.restores)
        {
            EXPECT_EQ (answer, Steinberg::kResultTrue);
            EXPECT_EQ (cutoffOf (savedState (component)), 0.3125f);
        }
        else
        {
            EXPECT_NE (answer, Steinberg::kResultTrue);
            EXPECT_EQ (savedState (component), defaults);
            EXPECT_LE (stream.furthestRead, limit + 1) << "read on past the largest state";
        }
    }
}

// A VST2 host's chunk larger than the instrument takes is refused; one of exactly that size
// restores.
TEST (OrrinvaleVst2States, AChunkLargerThanTheInstrumentTakesIsRefused)
{
    rawhost::HostedVst2Library vst2 (ORRINVALE_VST2);
    ASSERT_NE (vst2.host.effect, nullptr) << vst2.library.getError();
    auto& host = vst2.host;
    const auto defaults = host.getChunk();
    const auto edited = withCutoff (defaults, 0.3125f);
    constexpr auto limit = (size_t) AudioPluginInstanceWithPresets::maxStateBytes;

    host.setChunk (paddedTo (edited, limit + 1));
    EXPECT_EQ (host.getChunk(), defaults);

    host.setChunk (paddedTo (edited, limit));
    EXPECT_EQ (cutoffOf (host.getChunk()), 0.3125f);
}
