// The VST3 component's state through host streams that do not serve every call in full: a save
// into a stream that takes less than it is given, and restores from streams that fail part-way,
// end early or give their bytes in pieces. The host must hear failure for a save or a restore
// that did not happen whole, and a failed restore must leave the state the instrument had.
#include "shell/OrrinvaleParameterIds.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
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
// `declaredSize` when that is set, as hosts with memory streams do.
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
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (position >= failAfter)
            return Steinberg::kResultFalse;
        const auto left = std::min<int64> ((int64) data.size(), failAfter) - position;
        const auto n = (int32) std::max<int64> (0, std::min<int64> ({ (int64) numBytes, left, (int64) perCall }));
        if (n > 0)
            std::memcpy (buffer, data.data() + position, (size_t) n);
        position += n;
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
        *pos = position;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = declaredSize >= 0 ? declaredSize : (int64) data.size();
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return Steinberg::kNotImplemented; }

    std::vector<uint8_t> data;
    bool sized = false, halfWrites = false;
    int64 declaredSize = -1, failAfter = std::numeric_limits<int64>::max();
    int32 perCall = unlimited;

private:
    int64 position = 0;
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
