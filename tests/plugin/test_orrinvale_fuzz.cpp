// Damaged and odd input through the built VST3 bundle, as a host hands it over: component states
// (mutations of a small generated seed corpus), blocks longer or shorter than the host announced,
// and hostile parameter texts and values (through the VST2 library too). Each fuzz run is a fixed
// number of cases from a fixed seed, so a failure repeats; ./test.sh also runs them under
// AddressSanitizer and UBSan against the sanitized bundle.
#include "helpers/KalixHelpers.h"
#include "platform/Utf8.h"
#include "tests/plugin/AudioChecks.h"
#include "tests/plugin/DemoHome.h"
#include "tests/plugin/HostCallChecks.h"
#include "tests/plugin/RawPluginHost.h"
#include "tests/plugin/StateChunk.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Waiting.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace orrinvale::host;

namespace
{
const auto* const demoHome = ::testing::AddGlobalTestEnvironment (new audiochecks::DemoHomeEnvironment());

constexpr double rate = 48000.0;
constexpr char privateDataMagic[] = "JUCEPrivateData";
constexpr size_t privateDataMagicSize = sizeof (privateDataMagic) - 1;

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (PluginLoader& loader, int blockSize = 512)
{
    juce::String error;
    auto instance = loader.load (juce::File (ORRINVALE_VST3), rate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

void setParameter (juce::AudioProcessor& p, const juce::String& name, float value)
{
    auto* parameter = findParameter (p, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (value);
}

// The message loop and a few silent blocks, as a host gives them before it plays.
void settle (juce::AudioProcessor& p, int times = 3)
{
    RenderSettings settings;
    settings.tailSeconds = 0.05;
    for (int i = 0; i < times; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        render (p, {}, settings);
    }
}

// The instrument plays a note at its pitch (after damaged input it must still).
void expectPlaysAtPitch (juce::AudioProcessor& p)
{
    for (auto* name : { "Spring Reverb", "Delay", "EQ", "Compressor", "Flavor" })
        setParameter (p, name, 0.0f);
    setParameter (p, "Tape", 1.0f); // "Violin"
    setParameter (p, "Level", 0.8f);
    RenderSettings settings;
    settings.tailSeconds = 0.1;
    // The tape's patch loads on the message thread: a loaded machine gives it longer, up to the
    // hang limit.
    juce::AudioBuffer<float> audio;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testsupport::hangLimitMs;
    for (double wait = 0.8;; wait = std::min (wait * 2.0, 3.0))
    {
        settings.settleSeconds = wait;
        audio = render (p, audiochecks::oneNote (62, 0.5, 110), settings);
        if (audiochecks::analyse (audio).peak > 0.02f || juce::Time::getMillisecondCounter() > end)
            break;
    }
    const auto a = audiochecks::analyse (audio);
    EXPECT_GT (a.peak, 0.02f);
    EXPECT_EQ (a.nonFinite, 0);
    EXPECT_NEAR (audiochecks::fundamental (audio, rate, 0.2, 0.45), audiochecks::noteFrequency (62),
                 audiochecks::noteFrequency (62) * 0.02);
}

//==============================================================================
// The component's own state (what the VST3 host keeps in its project) and back.
juce::MemoryBlock componentState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock hostState;
    p.getStateInformation (hostState);
    return statechunk::instrumentChunk (hostState);
}

void restoreComponentState (juce::AudioPluginInstance& p, const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    p.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

bool hasPrivateData (const juce::MemoryBlock& state)
{
    return state.getSize() >= privateDataMagicSize + 8
           && std::memcmp (static_cast<const char*> (state.getData()) + state.getSize() - privateDataMagicSize, privateDataMagic,
                           privateDataMagicSize)
                  == 0;
}

// The size field before the trailing magic of the format's private data.
void setPrivateDataSize (juce::MemoryBlock& state, juce::uint64 size)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (size);
    state.copyFrom (&le, (int) (state.getSize() - privateDataMagicSize - 8), 8);
}

void setProgramIndex (juce::MemoryBlock& state, juce::int32 index)
{
    const auto start = statechunk::chunkStart (state);
    ASSERT_TRUE (start.has_value());
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) index);
    state.copyFrom (&le, (int) *start + 4, 4);
}

std::vector<float> parameterValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::AudioProcessorParameter* programParameter (juce::AudioProcessor& p) { return findParameter (p, "Program"); }

// What a host reads back is inside its bounds whatever it restored.
void expectHostValuesInBounds (juce::AudioPluginInstance& p)
{
    const auto programs = p.getNumPrograms();
    EXPECT_GE (p.getCurrentProgram(), 0);
    EXPECT_LE (p.getCurrentProgram(), std::max (0, programs - 1));
    for (auto* parameter : p.getParameters())
    {
        const auto v = parameter->getValue();
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << parameter->getName (64) << " = " << v;
    }
}

//==============================================================================
// Deterministic mutations of a state: the damage seen from hosts and files, at random places.
class StateMutator
{
public:
    explicit StateMutator (juce::int64 seed) : random (seed) {}

    juce::MemoryBlock mutate (const std::vector<juce::MemoryBlock>& corpus)
    {
        auto state = corpus[(size_t) random.nextInt ((int) corpus.size())];
        for (int steps = 1 + random.nextInt (3); --steps >= 0;)
            mutateOnce (state, corpus);
        return state;
    }

private:
    juce::uint64 interesting64()
    {
        static const juce::uint64 values[] = { 0,
                                               1,
                                               7,
                                               8,
                                               0x7f,
                                               0x80,
                                               0xff,
                                               0xffff,
                                               0x7fffffff,
                                               0x80000000,
                                               0xffffffff,
                                               0x72727272,
                                               0x7fffffffffffffffull,
                                               0x8000000000000000ull,
                                               0xfffffffffffffff8ull,
                                               0xffffffffffffffffull };
        return values[random.nextInt ((int) std::size (values))];
    }

    int offsetIn (const juce::MemoryBlock& state, int width)
    {
        return state.getSize() >= (size_t) width ? random.nextInt ((int) state.getSize() - width + 1) : -1;
    }

    void mutateOnce (juce::MemoryBlock& state, const std::vector<juce::MemoryBlock>& corpus)
    {
        auto* bytes = static_cast<juce::uint8*> (state.getData());
        switch (random.nextInt (10))
        {
            case 0: // bit flips
                for (int i = 1 + random.nextInt (8); --i >= 0 && state.getSize() > 0;)
                    bytes[random.nextInt ((int) state.getSize())] ^= (juce::uint8) (1 << random.nextInt (8));
                break;
            case 1: // an interesting byte, a lead byte of a multi-byte UTF-8 sequence among them
            {
                static const juce::uint8 values[] = { 0, 0x7f, 0x80, 0xc3, 0xf0, 0xff };
                if (state.getSize() > 0)
                    bytes[random.nextInt ((int) state.getSize())] = values[random.nextInt ((int) std::size (values))];
                break;
            }
            case 2: // an interesting 32-bit or 64-bit number anywhere (counts, sizes, versions)
            {
                const int width = random.nextBool() ? 4 : 8;
                if (const auto at = offsetIn (state, width); at >= 0)
                {
                    const auto v = interesting64();
                    state.copyFrom (&v, at, width);
                }
                break;
            }
            case 3: // the private data's size field
                if (hasPrivateData (state))
                    setPrivateDataSize (state,
                                        random.nextBool() ? interesting64() : (juce::uint64) random.nextInt ((int) state.getSize() + 32));
                break;
            case 4: // the program index
                if (statechunk::chunkStart (state))
                    setProgramIndex (state,
                                     (juce::int32) (random.nextBool() ? (juce::uint32) interesting64() : (juce::uint32) random.nextInt()));
                break;
            case 5: // cut short
                state.setSize ((size_t) random.nextInt ((int) state.getSize() + 1));
                break;
            case 6: // trailing bytes, sometimes a private-data trailer of any size
            {
                for (int i = random.nextInt (40); --i >= 0;)
                {
                    const auto b = (juce::uint8) random.nextInt (256);
                    state.append (&b, 1);
                }
                if (random.nextBool())
                {
                    const auto size = interesting64();
                    state.append (&size, 8);
                    state.append (privateDataMagic, privateDataMagicSize);
                }
                break;
            }
            case 7: // the head of one state with the tail of another
            {
                const auto& other = corpus[(size_t) random.nextInt ((int) corpus.size())];
                const auto keep = (size_t) random.nextInt ((int) state.getSize() + 1);
                const auto from = (size_t) random.nextInt ((int) other.getSize() + 1);
                state.setSize (keep);
                state.append (static_cast<const char*> (other.getData()) + from, other.getSize() - from);
                break;
            }
            case 8: // a run of bytes removed from the middle
                if (state.getSize() > 2)
                {
                    const auto at = (size_t) random.nextInt ((int) state.getSize() - 1);
                    const auto length = std::min ((size_t) 1 + (size_t) random.nextInt (16), state.getSize() - at);
                    state.removeSection (at, length);
                }
                break;
            default: // a run of random bytes
                if (state.getSize() > 0)
                    for (int i = random.nextInt (32), at = random.nextInt ((int) state.getSize()); --i >= 0 && at < (int) state.getSize();
                         ++at)
                        bytes[at] = (juce::uint8) random.nextInt (256);
                break;
        }
    }

    juce::Random random;
};

//==============================================================================
class OrrinvaleVst3State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadVst3 (loader);
        ASSERT_NE (plugin, nullptr);
        settle (*plugin);
    }

    // A state saved by another instance with values off the defaults.
    juce::MemoryBlock otherState()
    {
        auto other = loadVst3 (loader);
        EXPECT_NE (other, nullptr);
        if (other == nullptr)
            return {};
        settle (*other, 1);
        setParameter (*other, "Tape", 0.9f);
        setParameter (*other, "Cutoff", 0.42f);
        setParameter (*other, "Formant", 0.3f);
        settle (*other, 1);
        return componentState (*other);
    }

    PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

// A private-data size that does not fit the state (huge, negative as a signed number, one too
// many, all of it) refuses the state: the values a user had stay, and nothing is read outside.
TEST_F (OrrinvaleVst3State, DamagedPrivateDataSizeKeepsTheCurrentState)
{
    const auto saved = otherState();
    ASSERT_TRUE (hasPrivateData (saved));
    const auto before = parameterValues (*plugin);

    const auto total = (juce::uint64) saved.getSize();
    const auto fitting = total - privateDataMagicSize - 16; // the most that fits after the zero word
    for (const auto size : { 0xffffffffffffffffull, 0x8000000000000000ull, 0xfffffffffffffff0ull, 0x7fffffffffffffffull,
                             (juce::uint64) 0xffffffff, total, fitting + 1 })
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) size));
        auto damaged = saved;
        setPrivateDataSize (damaged, size);
        restoreComponentState (*plugin, damaged);
        settle (*plugin, 1);
        EXPECT_EQ (parameterValues (*plugin), before);
    }

    // The same state undamaged restores: the refusals above were of the damage alone.
    restoreComponentState (*plugin, saved);
    settle (*plugin, 1);
    EXPECT_NEAR (findParameter (*plugin, "Cutoff")->getValue(), 0.42f, 1.0e-6f);
    expectPlaysAtPitch (*plugin);
}

// Private data whose counts are damaged (a property count of 2^31 - 1 made the reader loop for
// billions of reads) is left unread; the instrument's own part of the state still restores.
TEST_F (OrrinvaleVst3State, DamagedPrivateDataIsNotRead)
{
    const auto saved = otherState();
    ASSERT_TRUE (hasPrivateData (saved));
    juce::uint64 privateSize;
    std::memcpy (&privateSize, static_cast<const char*> (saved.getData()) + saved.getSize() - privateDataMagicSize - 8, 8);
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    ASSERT_LT (privateSize, saved.getSize());

    const juce::uint8 hugeCount[] = { 0x04, 0xff, 0xff, 0xff, 0x7f };
    juce::MemoryOutputStream damagedPrivate;
    damagedPrivate << privateDataMagic;
    damagedPrivate.writeByte (0);
    damagedPrivate.write (hugeCount, sizeof (hugeCount));

    auto damaged = saved;
    damaged.setSize (saved.getSize() - privateDataMagicSize - 8 - (size_t) privateSize);
    damaged.append (damagedPrivate.getData(), damagedPrivate.getDataSize());
    const auto size = juce::ByteOrder::swapIfBigEndian ((juce::uint64) damagedPrivate.getDataSize());
    damaged.append (&size, 8);
    damaged.append (privateDataMagic, privateDataMagicSize);

    restoreComponentState (*plugin, damaged);
    settle (*plugin, 1);
    EXPECT_NEAR (findParameter (*plugin, "Cutoff")->getValue(), 0.42f, 1.0e-6f);
}

// A state's program index beyond the program list comes back inside it: from getCurrentProgram
// and as the "Program" parameter a VST3 host reads.
TEST_F (OrrinvaleVst3State, ProgramIndexBeyondTheListComesBackWithinIt)
{
    const auto programs = plugin->getNumPrograms();
    ASSERT_GT (programs, 1);
    auto* program = programParameter (*plugin);
    ASSERT_NE (program, nullptr);

    struct Case
    {
        juce::int32 stored;
        int reported;
    };
    for (const auto& c : { Case { 1920073728, programs - 1 }, Case { programs, programs - 1 }, Case { -5, 0 },
                           Case { std::numeric_limits<juce::int32>::min(), 0 }, Case { 1, 1 } })
    {
        SCOPED_TRACE (c.stored);
        auto state = componentState (*plugin);
        setProgramIndex (state, c.stored);
        restoreComponentState (*plugin, state);
        settle (*plugin, 1);
        EXPECT_EQ (plugin->getCurrentProgram(), c.reported);
        EXPECT_NEAR (program->getValue(), (float) c.reported / (float) (programs - 1), 1.0e-6f);
        EXPECT_FALSE (plugin->getProgramName (plugin->getCurrentProgram()).isEmpty());
    }
}

// The same through the VST2, whose hosts size their program-name lists by the index.
TEST (OrrinvaleVst2State, ProgramIndexBeyondTheListComesBackWithinIt)
{
    PluginLoader loader;
    juce::String error;
    auto plugin = loader.load (juce::File (ORRINVALE_VST2), rate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    settle (*plugin);
    const auto programs = plugin->getNumPrograms();
    ASSERT_GT (programs, 1);

    for (const juce::int32 stored : { 1920073728, -5 })
    {
        SCOPED_TRACE (stored);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        setProgramIndex (state, stored);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        settle (*plugin, 1);
        EXPECT_EQ (plugin->getCurrentProgram(), stored > 0 ? programs - 1 : 0);
    }
}

// Mutated component states: every one is either applied or refused, what the host reads back
// stays in bounds, no sanitizer report, and the instrument still plays at pitch afterwards.
TEST_F (OrrinvaleVst3State, FuzzedStates)
{
    constexpr int cases = 400;

    // The seeds: states as saved (defaults, values off them, the program index far out), the
    // instrument's chunk without the private data, a bare header, and one stray byte.
    std::vector<juce::MemoryBlock> corpus { componentState (*plugin), otherState() };
    auto farProgram = corpus[1];
    setProgramIndex (farProgram, 1920073728);
    corpus.push_back (farProgram);
    auto withoutPrivate = corpus[1];
    withoutPrivate.setSize (*statechunk::chunkStart (withoutPrivate) + 8 + 72 + 4 * (size_t) statechunk::numParameters);
    corpus.push_back (withoutPrivate);
    corpus.push_back (juce::MemoryBlock ("KESP\x03\0\0\0", 8));
    corpus.push_back (juce::MemoryBlock ("\xf0", 1));

    StateMutator mutator (0x5afe1);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    plugin->prepareToPlay (rate, 64);
    int changed = 0, kept = 0; // cases that changed what the host reads, and cases that did not
    for (int i = 0; i < cases; ++i)
    {
        SCOPED_TRACE ("case " + juce::String (i));
        const auto before = parameterValues (*plugin);
        restoreComponentState (*plugin, mutator.mutate (corpus));
        ++(parameterValues (*plugin) != before ? changed : kept);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        block.clear();
        midi.clear();
        if (i % 8 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8) 100), i % 64);
        plugin->processBlock (block, midi);
        ASSERT_EQ (audiochecks::analyse (block).nonFinite, 0);
        expectHostValuesInBounds (*plugin);
        if (HasFailure())
            break;
    }
    plugin->releaseResources();
    // The corpus and its mutations reach both outcomes, or the run proves little.
    EXPECT_GT (changed, 0);
    EXPECT_GT (kept, 0);

    // A good state afterwards restores and plays.
    restoreComponentState (*plugin, corpus[0]);
    settle (*plugin);
    expectPlaysAtPitch (*plugin);
}

//==============================================================================
namespace
{
// A host's transport that rolls with the blocks it is given.
class RollingTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition ((double) position / rate * 2.0);
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 position = 0;
};

// Plays `frames` frames in blocks of `blockSize` through an instance prepared for `prepared`,
// with notes at fixed frames; returns the output.
juce::AudioBuffer<float> playInBlocks (juce::AudioPluginInstance& p, int prepared, int blockSize, int frames)
{
    RollingTransport transport;
    p.setPlayHead (&transport);
    p.setNonRealtime (true);
    p.prepareToPlay (rate, prepared);

    // Patch loads finish on the message thread: let them, with silent blocks, before playing.
    juce::AudioBuffer<float> block (2, prepared);
    juce::MidiBuffer midi;
    for (int i = 0; i < 5; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        block.clear();
        p.processBlock (block, midi);
    }

    struct Note
    {
        int frame;
        juce::MidiMessage message;
    };
    const Note notes[] = { { 3, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 110) },
                           { prepared + 5, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 90) },
                           { 3 * prepared - 1, juce::MidiMessage::noteOff (1, 62) },
                           { 5 * prepared + 17, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100) },
                           { frames - 2, juce::MidiMessage::noteOff (1, 69) } };

    juce::AudioBuffer<float> out (2, frames);
    block.setSize (2, blockSize);
    for (int at = 0; at < frames; at += blockSize)
    {
        const int n = std::min (blockSize, frames - at);
        block.setSize (2, n, false, false, true);
        block.clear();
        midi.clear();
        for (const auto& note : notes)
            if (note.frame >= at && note.frame < at + n)
                midi.addEvent (note.message, note.frame - at);
        transport.position = at;
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, at, block, c, 0, n);
    }
    p.releaseResources();
    p.setPlayHead (nullptr);
    return out;
}

std::unique_ptr<juce::AudioPluginInstance> loadDry (PluginLoader& loader)
{
    auto p = loadVst3 (loader);
    if (p != nullptr)
    {
        for (auto* name : { "Spring Reverb", "Delay", "EQ", "Compressor", "Flavor" })
            setParameter (*p, name, 0.0f);
        setParameter (*p, "Tape", 1.0f); // "Violin"
        setParameter (*p, "Clean", 1.0f);
        settle (*p);
    }
    return p;
}
} // namespace

// A host that sends more frames than it announced at prepare hears the same as from blocks of
// the announced size: the longer block is played in parts of that size.
TEST (OrrinvaleVst3Blocks, LongerBlocksPlayAsThePreparedSizeWould)
{
    constexpr int prepared = 64, frames = 16 * prepared;
    PluginLoader loader;
    for (const int factor : { 2, 8 })
    {
        SCOPED_TRACE (factor);
        auto reference = loadDry (loader);
        auto longer = loadDry (loader);
        ASSERT_TRUE (reference != nullptr && longer != nullptr);
        const auto expected = playInBlocks (*reference, prepared, prepared, frames);
        const auto played = playInBlocks (*longer, prepared, factor * prepared, frames);
        ASSERT_GT (audiochecks::analyse (expected).peak, 0.02f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (played.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", frame " << i;
    }
}

// Block sizes at random around the prepared ones (none, one, one more, many times more, and
// blocks of a few frames), with notes inside: finite output throughout, no sanitizer report,
// and the instrument plays at pitch afterwards.
TEST (OrrinvaleVst3Blocks, FuzzedBlockSizes)
{
    constexpr int cases = 240;
    const int preparedSizes[] = { 1, 32, 64, 441, 512 };

    PluginLoader loader;
    auto plugin = loadVst3 (loader);
    ASSERT_NE (plugin, nullptr);
    settle (*plugin);
    juce::Random random (0xb10c);
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int prepared = 0;
    for (int i = 0; i < cases; ++i)
    {
        if (i % 30 == 0)
        {
            prepared = preparedSizes[random.nextInt ((int) std::size (preparedSizes))];
            plugin->setNonRealtime (random.nextBool());
            plugin->prepareToPlay (rate, prepared);
        }
        const int seeds[] = { 0, 1, prepared - 1, prepared, prepared + 1, 2 * prepared, 8 * prepared, 3 * prepared + 7, 8192 };
        const int frames =
            random.nextBool() ? std::max (0, seeds[random.nextInt ((int) std::size (seeds))]) : random.nextInt (16 * prepared + 1);
        SCOPED_TRACE ("case " + juce::String (i) + ": " + juce::String (frames) + " frames, prepared " + juce::String (prepared));
        block.setSize (2, frames, false, false, true);
        block.clear();
        midi.clear();
        for (int n = random.nextInt (4); --n >= 0 && frames > 0;)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + random.nextInt (40), (juce::uint8) (1 + random.nextInt (127))),
                           random.nextInt (frames));
        if (frames > 0 && random.nextInt (4) == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), frames - 1);
        plugin->processBlock (block, midi);
        ASSERT_EQ (audiochecks::analyse (block).nonFinite, 0);
    }
    plugin->releaseResources();
    expectPlaysAtPitch (*plugin);
}

//==============================================================================
namespace
{
// A VST2 host of one instance, through the library's raw entry point.
struct Vst2Player
{
    explicit Vst2Player (rawhost::Library& library) : host (library.find<rawhost::Vst2EntryPoint> ("VSTPluginMain")) {}

    int parameterIndex (const juce::String& name)
    {
        for (int i = 0; i < host.effect->numParams; ++i)
        {
            char text[64] {};
            host.dispatch ("effGetParamName", rawhost::opGetParamName, i, 0, text);
            if (name == text)
                return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    // Switched off, the block size, switched on: as a host announces one.
    void announceBlockSize (int frames)
    {
        host.dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 0);
        host.dispatch ("effSetBlockSize", rawhost::opSetBlockSize, 0, frames);
        host.dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 1);
    }

    // MIDI messages (frame, three bytes) for the next block.
    void sendMidi (const std::vector<std::pair<int, juce::MidiMessage>>& messages)
    {
        if (messages.empty())
            return;
        std::vector<rawhost::RawMidiEvent> events;
        for (const auto& [frame, message] : messages)
        {
            const auto* bytes = message.getRawData();
            events.push_back (
                { 1, 32, frame, 0, 0, 0, { bytes[0], bytes[1], message.getRawDataSize() > 2 ? bytes[2] : (uint8_t) 0, 0 }, 0, 0, 0, 0 });
        }
        std::vector<void*> pointers;
        for (auto& event : events)
            pointers.push_back (&event);
        sendEvents (pointers);
    }

    // Any events, as the ABI lists them: a count, a reserved word, then a pointer to each.
    void sendEvents (const std::vector<void*>& events)
    {
        std::vector<void*> list (2 + events.size(), nullptr);
        *reinterpret_cast<int32_t*> (list.data()) = (int32_t) events.size();
        std::copy (events.begin(), events.end(), list.begin() + 2);
        host.dispatch ("effProcessEvents", rawhost::opProcessEvents, 0, 0, list.data());
    }

    void process (float** outputs, int frames)
    {
        float* inputs[] = { nullptr, nullptr };
        host.effect->processReplacing (host.effect, inputs, outputs, frames);
    }

    rawhost::Vst2Host host;
};

// How a host hands over the two outputs: apart, the first as null (switched off), both null, or
// both as one buffer.
enum class Outputs
{
    apart,
    firstNull,
    bothNull,
    shared
};

// The render thread's process level for as long as it lives.
struct Exporting
{
    explicit Exporting (bool offline) { rawhost::exporting = offline; }
    ~Exporting() { rawhost::exporting = false; }
};

// Plays `frames` frames offline in blocks of `blockSize` through a dry instance announced blocks
// of `announced`, with notes at fixed frames; returns the output (with the first output null or
// both as one buffer, the second channel holds what was written).
juce::AudioBuffer<float> playVst2InBlocks (rawhost::Library& library, int announced, int blockSize, int frames,
                                           Outputs outputs = Outputs::apart)
{
    const Exporting offline (true);
    Vst2Player player (library);
    juce::AudioBuffer<float> out (2, frames);
    if (player.host.effect == nullptr)
    {
        ADD_FAILURE() << "no instance";
        return out;
    }
    for (auto* name : { "Spring Reverb", "Delay", "EQ", "Compressor", "Flavor" })
        player.host.setParameter (player.parameterIndex (name), 0.0f);
    player.host.setParameter (player.parameterIndex ("Tape"), 1.0f); // "Violin"
    player.host.setParameter (player.parameterIndex ("Clean"), 1.0f);
    player.announceBlockSize (announced);

    const std::pair<int, juce::MidiMessage> notes[] = { { 3, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 110) },
                                                        { announced + 5, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 90) },
                                                        { 3 * announced - 1, juce::MidiMessage::noteOff (1, 62) },
                                                        { 5 * announced + 17, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100) },
                                                        { frames - 2, juce::MidiMessage::noteOff (1, 69) } };
    for (int at = 0; at < frames; at += blockSize)
    {
        const int n = std::min (blockSize, frames - at);
        std::vector<std::pair<int, juce::MidiMessage>> midi;
        for (const auto& [frame, message] : notes)
            if (frame >= at && frame < at + n)
                midi.emplace_back (frame - at, message);
        player.sendMidi (midi);
        float* channels[] = { out.getWritePointer (0, at), out.getWritePointer (1, at) };
        if (outputs == Outputs::firstNull)
            channels[0] = nullptr;
        if (outputs == Outputs::shared)
            channels[0] = channels[1];
        player.process (channels, n);
    }
    return out;
}
} // namespace

// A VST2 host that sends more frames than it announced hears the same as from blocks of the
// announced size: the longer block is played in parts of that size. Outputs given as null or as
// one buffer get what the plug-in plays on them, longer blocks or not.
TEST (OrrinvaleVst2Blocks, LongerBlocksPlayAsTheAnnouncedSizeWould)
{
    constexpr int announced = 64, frames = 16 * announced;
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const auto expected = playVst2InBlocks (library, announced, announced, frames);
    ASSERT_GT (audiochecks::analyse (expected).peak, 0.02f);
    const struct
    {
        int factor;
        Outputs outputs;
    } cases[] = { { 3, Outputs::apart }, { 8, Outputs::apart }, { 1, Outputs::firstNull }, { 3, Outputs::shared } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("blocks of " + juce::String (c.factor) + " times the announced size, outputs " + juce::String ((int) c.outputs));
        const auto played = playVst2InBlocks (library, announced, c.factor * announced, frames, c.outputs);
        for (int channel = c.outputs == Outputs::apart ? 0 : 1; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (played.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", frame " << i;
    }
}

namespace
{
struct Vst2BlockCase
{
    const char* what;
    int announced, frames;
    Outputs outputs;
};

const Vst2BlockCase vst2BlockCases[] = {
    { "as announced, the first output null", 512, 512, Outputs::firstNull },
    { "as announced, both outputs null", 512, 512, Outputs::bothNull },
    { "as announced, both outputs one buffer", 512, 512, Outputs::shared },
    { "three times as announced", 64, 192, Outputs::apart },
    { "three times as announced, the first output null", 64, 192, Outputs::firstNull },
    { "three times as announced, both outputs one buffer", 64, 192, Outputs::shared },
    { "none announced, both outputs one buffer", 0, 300, Outputs::shared },
    { "a negative size announced, the first output null", -5, 300, Outputs::firstNull },
    { "2^31 - 1 announced, both outputs one buffer", std::numeric_limits<int>::max(), 512, Outputs::shared },
    { "2^31 - 1 announced, both outputs null", std::numeric_limits<int>::max(), 4096, Outputs::bothNull },
    { "no frames, the first output null", 512, 0, Outputs::firstNull },
    { "a negative block", 512, -1, Outputs::apart },
    { "the most negative block, both outputs one buffer", 512, std::numeric_limits<int>::min(), Outputs::shared },
};
} // namespace

// Every announced block size and block a host may send, with outputs given apart, null or as one
// buffer: the plug-in writes nothing past the frames it was given (nothing at all for a negative
// count), hands out only finite samples, and neither allocates nor frees while it plays (JUCE
// allocated scratch channels there, of twice the announced size: 2^31 - 1 threw through the host,
// and longer blocks were written past them).
TEST (OrrinvaleVst2Blocks, HostileBlocksAndBuffersAreServedSafely)
{
    constexpr float untouched = 1234.5f;
    constexpr int guard = 64;
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    ASSERT_EQ (player.host.effect->numOutputs, 2);
    for (const auto& c : vst2BlockCases)
    {
        SCOPED_TRACE (c.what);
        {
            // A size the instrument does not serve sizes nothing (JUCE's scratch channels for
            // 2^31 - 1 frames asked for tens of gigabytes).
            const testsupport::AllocationCounter allocations;
            player.announceBlockSize (c.announced);
            if (c.announced > kalix::maxBlockSize)
            {
                EXPECT_LT (allocations.bytes(), (long long) c.announced);
            }
        }
        // A block as hosts usually give it first.
        std::vector<float> left (512), right (512);
        float* apart[] = { left.data(), right.data() };
        player.sendMidi ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 120) } });
        player.process (apart, 512);

        const int written = std::max (0, c.frames);
        std::vector<std::vector<float>> buffers (2, std::vector<float> ((size_t) written + guard, untouched));
        float* channels[2] = { buffers[0].data(), buffers[1].data() };
        if (c.outputs == Outputs::firstNull || c.outputs == Outputs::bothNull)
            channels[0] = nullptr;
        if (c.outputs == Outputs::bothNull)
            channels[1] = nullptr;
        if (c.outputs == Outputs::shared)
            channels[1] = channels[0];
        if (c.frames > 0)
            player.sendMidi ({ { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) } });
        {
            const testsupport::AllocationCounter allocations;
            player.process (channels, c.frames);
            EXPECT_EQ (allocations.count(), 0);
            EXPECT_EQ (allocations.frees(), 0);
        }
        for (size_t b = 0; b < buffers.size(); ++b)
        {
            const bool given = std::find (std::begin (channels), std::end (channels), buffers[b].data()) != std::end (channels);
            for (size_t i = 0; i < buffers[b].size(); ++i)
            {
                const auto v = buffers[b][i];
                if (given && c.frames >= 0 && i < (size_t) written)
                    ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 16.0f) << "buffer " << b << ", frame " << i << ": " << v;
                else
                    ASSERT_EQ (v, untouched) << "buffer " << b << ", frame " << i;
            }
        }
        player.sendMidi ({ { 0, juce::MidiMessage::allNotesOff (1) } });
        player.process (apart, 512);
    }

    // A block after the host switched the plug-in off is silence (JUCE wrote through the channel
    // list it had freed).
    player.host.dispatch ("effMainsChanged", rawhost::opMainsChanged, 0, 0);
    std::vector<float> left (512, untouched), right (512, untouched);
    float* off[] = { left.data(), right.data() };
    player.process (off, 512);
    for (const auto& channel : { left, right })
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return v == 0.0f; }));
}

// Events that hold no bytes, as a careless host sends them: a sysex event of 0 bytes, with a null
// pointer or with one to an empty block, one whose size is negative or whose data is missing, a
// null entry and a null list. Each is dropped (JUCE read the first byte of every event: a crash,
// and a read past the empty block under ASan), and the notes around them play.
TEST (OrrinvaleVst2Events, EventsWithoutBytesAreDropped)
{
    rawhost::Library library (ORRINVALE_VST2);
    ASSERT_TRUE (library.isLoaded()) << library.getError();
    const Exporting offline (true); // the tape is loaded before the first block
    Vst2Player player (library);
    ASSERT_NE (player.host.effect, nullptr);
    player.announceBlockSize (512);

    const auto empty = std::make_unique<char[]> (0);
    struct Case
    {
        const char* what;
        intptr_t bytes;
        char* data;
    };
    const Case cases[] = {
        { "0 bytes and no data", 0, nullptr },
        { "bytes but no data", 6, nullptr },
        { "0 bytes of an empty block", 0, empty.get() },
        { "a negative size of an empty block", -1, empty.get() },
        { "the most negative size and no data", std::numeric_limits<intptr_t>::min(), nullptr },
    };
    std::vector<float> left (512), right (512);
    float* outputs[] = { left.data(), right.data() };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rawhost::RawSysexEvent sysex { rawhost::sysexEventType, (int32_t) sizeof (rawhost::RawSysexEvent), 0, 0, c.bytes, 0, c.data, 0 };
        rawhost::RawMidiEvent on { 1, 32, 8, 0, 0, 0, { 0x90, 60, 110, 0 }, 0, 0, 0, 0 };
        player.sendEvents ({ &sysex, nullptr, &on });
        player.process (outputs, 512);
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.0f) << "the note after the event did not play";
        rawhost::RawMidiEvent off { 1, 32, 0, 0, 0, 0, { 0xb0, 123, 0, 0 }, 0, 0, 0, 0 };
        player.sendEvents ({ &off });
        player.process (outputs, 512);
    }
    player.host.dispatch ("effProcessEvents", rawhost::opProcessEvents, 0, 0, nullptr);
    player.process (outputs, 512);
}

//==============================================================================
namespace
{
// Texts a host may hand over as a parameter's typed value: numbers in and out of range, the ones a
// C library reads that no parameter has (NaN, infinities, hexadecimal, 30 digits), names, empty and
// blank texts, a full 127 characters, and UTF-16 that is not well formed (surrogates without their
// partner, reversed) beside a well-formed pair; then random texts of those characters.
std::vector<std::u16string> hostileTexts()
{
    std::vector<std::u16string> texts = { u"",
                                          u" ",
                                          u"0",
                                          u"1",
                                          u"0.5",
                                          u"-1",
                                          u"2",
                                          u"1e-999",
                                          u"nan",
                                          u"-NaN",
                                          u"inf",
                                          u"-infinity",
                                          u"1e999",
                                          u"-1e999",
                                          u"0x10",
                                          u"0X1p3",
                                          u"123456789012345678901234567890",
                                          u"1.2e29",
                                          u"1,5",
                                          u"-",
                                          u".",
                                          u"50 %",
                                          u"+3 dB",
                                          u"On",
                                          u"Off",
                                          u"Violin",
                                          u"3 parsecs",
                                          u"\t0.25\n",
                                          u"\u0663",
                                          u"\U0001F600",
                                          std::u16string (1, (char16_t) 0xD800),
                                          std::u16string (1, (char16_t) 0xDC00),
                                          u"0.5" + std::u16string (1, (char16_t) 0xD83D),
                                          std::u16string (1, (char16_t) 0xDBFF) + u"1",
                                          std::u16string { (char16_t) 0xDC00, (char16_t) 0xD800 },
                                          std::u16string (127, u'9') };
    const std::u16string alphabet =
        u"0123456789.,+-eExXnaifNAIF %dBHzs\t" + std::u16string { (char16_t) 0xD800, (char16_t) 0xDBFF, (char16_t) 0xDC00,
                                                                  (char16_t) 0xDFFF, (char16_t) 0xFFFF, (char16_t) 0x0663 };
    juce::Random random (0x7e47);
    for (int i = 0; i < 60; ++i)
    {
        std::u16string text;
        for (int n = random.nextInt (24); --n >= 0;)
            text += alphabet[(size_t) random.nextInt ((int) alphabet.size())];
        texts.push_back (text);
    }
    return texts;
}

// Values a host may ask the text of: not numbers, infinite, outside 0..1, denormal, the edges.
const double hostileValues[] = { std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max(),
                                 1.0e300,
                                 -1.0e300,
                                 1.0e40,
                                 -1.0,
                                 -1.0e-300,
                                 std::numeric_limits<double>::denorm_min(),
                                 0.0,
                                 0.5,
                                 1.0,
                                 1.0 + 1.0e-12,
                                 2.0 };

// A text as the host's buffer, guard characters after it.
struct GuardedText
{
    static constexpr Steinberg::Vst::TChar guard = 0x5a5a;
    Steinberg::Vst::TChar chars[128 + 16];

    GuardedText() { std::fill (std::begin (chars), std::end (chars), guard); }
    explicit GuardedText (const std::u16string& text) : GuardedText()
    {
        const auto n = std::min (text.size(), (size_t) 127);
        std::copy (text.begin(), text.begin() + (std::ptrdiff_t) n, chars);
        chars[n] = 0;
    }
    bool terminatedWithinItsSize() const { return std::find (chars, chars + 128, 0) != chars + 128; }
    bool guardsIntact() const
    {
        return std::all_of (chars + 128, std::end (chars), [] (auto c) { return c == guard; });
    }
};

// The program parameter turns any value, however hostile, into a program of the list: a program
// number from 0 to the last as its plain value, a normalised value in 0..1 from any number, the
// name of a listed program as its text, and a value in 0..1 kept when a host sets it.
void expectProgramValuesWithinTheList (Steinberg::Vst::IEditController& controller, const Steinberg::Vst::ParameterInfo& info)
{
    using namespace Steinberg;
    const auto last = info.stepCount;
    ASSERT_GT (last, 0);
    for (const double value : hostileValues)
    {
        // The list as it is now: the current program shows its preset's own name.
        std::set<std::u16string> names;
        for (int32 i = 0; i <= last; ++i)
        {
            GuardedText shown;
            controller.getParamStringByValue (info.id, (double) i / last, shown.chars);
            names.insert (std::u16string (shown.chars));
        }
        const auto program = controller.normalizedParamToPlain (info.id, value);
        EXPECT_TRUE (program >= 0.0 && program <= last && program == std::floor (program)) << value << " gave program " << program;
        const auto normalised = controller.plainParamToNormalized (info.id, value);
        EXPECT_TRUE (normalised >= 0.0 && normalised <= 1.0) << "program " << value << " gave " << normalised;
        GuardedText shown;
        controller.getParamStringByValue (info.id, value, shown.chars);
        EXPECT_EQ (names.count (shown.chars), 1u) << "the text of " << value;
        controller.setParamNormalized (info.id, value);
        const auto kept = controller.getParamNormalized (info.id);
        EXPECT_TRUE (kept >= 0.0 && kept <= 1.0) << value << " was kept as " << kept;
    }
}

juce::String describe (const std::u16string& text)
{
    juce::String s;
    for (auto c : text)
        s << (c >= 0x20 && c < 0x7f ? juce::String::charToString ((juce::juce_wchar) c) : "\\u" + juce::String::toHexString ((int) c));
    return "\"" + s + "\"";
}
} // namespace

// Every text at every parameter the VST3 controller declares (the instrument's, Bypass, Program
// and the MIDI controllers') gives a value in 0..1 or a refusal, and the text of any value, however
// hostile, fits the host's buffer; nothing throws through the host (a text holding an unpaired
// surrogate did) and no sanitizer reports. Program values stay within the program list (NaN was
// cast to a program number).
TEST (OrrinvaleParameterTexts, Vst3TextsGiveValuesInRangeOrRefusals)
{
    using namespace Steinberg;
    rawhost::Vst3Instance plugin (ORRINVALE_VST3);
    ASSERT_TRUE (plugin.isReady()) << plugin.error;
    auto& controller = *plugin.controller;
    const auto texts = hostileTexts();

    int accepted = 0, refused = 0;
    bool sawProgram = false;
    for (int32 p = 0; p < controller.getParameterCount(); ++p)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (p, info), kResultOk);
        SCOPED_TRACE ("parameter " + juce::String (p) + " (id " + juce::String ((juce::int64) info.id) + ")");
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            sawProgram = true;
            expectProgramValuesWithinTheList (controller, info);
            if (HasFailure())
                return;
        }
        for (const auto& text : texts)
        {
            GuardedText typed (text);
            Vst::ParamValue value = -7.0;
            tresult answer = kInternalError;
            try
            {
                answer = controller.getParamValueByString (info.id, typed.chars, value);
            }
            catch (const std::exception& e)
            {
                FAIL() << describe (text) << " threw " << e.what();
            }
            if (answer == kResultOk)
            {
                ++accepted;
                EXPECT_TRUE (std::isfinite (value) && value >= 0.0 && value <= 1.0) << describe (text) << " gave " << value;
            }
            else
            {
                ++refused;
                EXPECT_EQ (answer, kResultFalse) << describe (text);
            }
            if (HasFailure())
                return;
        }
        for (const double value : hostileValues)
        {
            GuardedText shown;
            controller.getParamStringByValue (info.id, value, shown.chars);
            EXPECT_TRUE (shown.terminatedWithinItsSize() && shown.guardsIntact()) << "the text of " << value;
            if (HasFailure())
                return;
        }
    }
    // The texts reach both answers, or the run proves little.
    EXPECT_GT (accepted, 0);
    EXPECT_GT (refused, 0);
    EXPECT_TRUE (sawProgram);
}

// Queries by an index or an id the plug-in never declared answer failure: the parameter list's
// lookup threw std::out_of_range into the host for -1, the count and the extremes (a host that
// does not catch it ends), and nothing else answers such a query by throwing or with success.
TEST (OrrinvaleParameterTexts, Vst3IndicesAndIdsOutOfRangeAreRefused)
{
    using namespace Steinberg;
    rawhost::Vst3Instance plugin (ORRINVALE_VST3);
    ASSERT_TRUE (plugin.isReady()) << plugin.error;
    auto& controller = *plugin.controller;
    const auto count = controller.getParameterCount();
    ASSERT_GT (count, 0);
    std::set<Vst::ParamID> ids;
    for (int32 p = 0; p < count; ++p)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (p, info), kResultOk);
        ids.insert (info.id);
    }
    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (controller.queryInterface (Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)), kResultOk);
    ASSERT_NE (units, nullptr);

    const auto refused = [] (tresult answer) { return answer == kResultFalse || answer == kInvalidArgument; };
    constexpr auto lowest = std::numeric_limits<int32>::min(), highest = std::numeric_limits<int32>::max();
    for (const int32 index : { -1, count, count + 1, highest, lowest })
    {
        SCOPED_TRACE ("index " + juce::String (index));
        Vst::ParameterInfo info {};
        Vst::UnitInfo unit {};
        Vst::BusInfo bus {};
        EXPECT_NO_THROW (EXPECT_PRED1 (refused, controller.getParameterInfo (index, info)));
        EXPECT_NO_THROW (EXPECT_PRED1 (refused, units->getUnitInfo (index == count ? units->getUnitCount() : index, unit)));
        EXPECT_NO_THROW (EXPECT_PRED1 (refused, plugin.component->getBusInfo (Vst::kAudio, Vst::kOutput, index, bus)));
        if (HasFailure())
            break;
    }
    units->release();

    // Ids no parameter has, the lowest and highest among them.
    std::vector<Vst::ParamID> unknownIds;
    for (const Vst::ParamID id : { Vst::ParamID (0), Vst::ParamID (1), Vst::ParamID (0x7fffffff), Vst::ParamID (0xffffffff) })
        if (ids.count (id) == 0)
            unknownIds.push_back (id);
    ASSERT_FALSE (unknownIds.empty());
    for (const auto id : unknownIds)
    {
        SCOPED_TRACE ("id " + juce::String ((juce::int64) id));
        GuardedText shown, typed (u"0.5");
        Vst::ParamValue value = -7.0;
        EXPECT_NO_THROW (EXPECT_PRED1 (refused, controller.getParamStringByValue (id, 0.5, shown.chars)));
        EXPECT_NO_THROW (EXPECT_PRED1 (refused, controller.getParamValueByString (id, typed.chars, value)));
        EXPECT_NO_THROW (EXPECT_PRED1 (refused, controller.setParamNormalized (id, 0.5)));
    }
}

// Every call of a VST3 host that reaches the instrument answers without throwing while memory is
// out (std::bad_alloc went on into the host), and with memory again the instance plays and saves.
TEST (OrrinvaleOutOfMemory, Vst3CallsAnswerWithoutThrowing)
{
    using namespace Steinberg;
    rawhost::Vst3Instance plugin (ORRINVALE_VST3);
    ASSERT_TRUE (plugin.isReady()) << plugin.error;
    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (plugin.component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)), kResultOk);
    const auto ids = rawhost::listParameters (*plugin.controller).ids;
    ASSERT_FALSE (ids.empty());
    rawhost::MemoryStream saved;
    ASSERT_EQ (plugin.component->getState (&saved), kResultOk);
    rawhost::MemoryStream restored (saved.data), handed (saved.data), taken;
    taken.data.reserve (saved.data.size() * 2);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 4096, 48000.0 };
    Vst::String128 text {};
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    GuardedText typed (u"0.5");
    Vst::ParamValue value = 0.0;
    std::vector<float> left (512), right (512);
    float* channels[] = { left.data(), right.data() };
    Vst::AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    Vst::ProcessData block {};
    block.processMode = Vst::kRealtime;
    block.symbolicSampleSize = Vst::kSample32;
    block.numSamples = 512;
    block.numOutputs = 1;
    block.outputs = &out;

    hostcalls::expectAnswersOutOfMemory ({
        { "setBusArrangements", [&] { processor->setBusArrangements (nullptr, 0, &stereo, 1); } },
        { "activateBus", [&] { plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true); } },
        { "setupProcessing", [&] { processor->setupProcessing (setup); } },
        { "setActive", [&] { plugin.component->setActive (true); } },
        { "setProcessing", [&] { processor->setProcessing (true); } },
        { "process", [&] { processor->process (block); } },
        { "getState", [&] { plugin.component->getState (&taken); } },
        { "setState", [&] { plugin.component->setState (&restored); } },
        { "setComponentState", [&] { plugin.controller->setComponentState (&handed); } },
        { "getParamStringByValue", [&] { plugin.controller->getParamStringByValue (ids[0], 0.5, text); } },
        { "getParamValueByString", [&] { plugin.controller->getParamValueByString (ids[0], typed.chars, value); } },
        { "setParamNormalized", [&] { plugin.controller->setParamNormalized (ids[0], 0.25); } },
        { "setActive off", [&] { plugin.component->setActive (false); } },
    });

    setup.maxSamplesPerBlock = 512;
    EXPECT_EQ (processor->setupProcessing (setup), kResultTrue);
    EXPECT_EQ (plugin.component->setActive (true), kResultOk);
    EXPECT_TRUE (rawhost::processSilence (*processor, 4, false));
    rawhost::MemoryStream after;
    EXPECT_EQ (plugin.component->getState (&after), kResultOk);
    EXPECT_FALSE (after.data.empty());
    plugin.component->setActive (false);
    processor->release();
}

// The same through the VST2 dispatcher and process calls.
TEST (OrrinvaleOutOfMemory, Vst2CallsAnswerWithoutThrowing)
{
    rawhost::HostedVst2Library hosted (ORRINVALE_VST2);
    ASSERT_NE (hosted.host.effect, nullptr) << hosted.library.getError();
    auto* effect = hosted.host.effect;
    const auto chunk = hosted.host.getChunk();
    ASSERT_FALSE (chunk.empty());
    auto restored = chunk;
    char text[256] = "0.5";
    char shown[256] {};
    void* taken = nullptr;
    std::vector<float> left (512), right (512);
    float* outputs[] = { left.data(), right.data() };
    float* inputs[] = { nullptr };
    const auto dispatch = [effect] (int32_t op, int32_t index, Vst2::VstIntPtr value, void* ptr)
    { effect->dispatcher (effect, op, index, value, ptr, 0.0f); };

    hostcalls::expectAnswersOutOfMemory ({
        { "effMainsChanged off", [&] { dispatch (rawhost::opMainsChanged, 0, 0, nullptr); } },
        { "effSetBlockSize", [&] { dispatch (rawhost::opSetBlockSize, 0, 4096, nullptr); } },
        { "effMainsChanged on", [&] { dispatch (rawhost::opMainsChanged, 0, 1, nullptr); } },
        { "processReplacing", [&] { effect->processReplacing (effect, inputs, outputs, 512); } },
        { "effGetChunk", [&] { dispatch (rawhost::opGetChunk, 0, 0, &taken); } },
        { "effSetChunk", [&] { dispatch (rawhost::opSetChunk, 0, (Vst2::VstIntPtr) restored.size(), restored.data()); } },
        { "effGetParamDisplay", [&] { dispatch (rawhost::opGetParamDisplay, 0, 0, shown); } },
        { "effString2Parameter", [&] { dispatch (rawhost::opString2Parameter, 0, 0, text); } },
        { "setParameter", [&] { effect->setParameter (effect, 0, 0.25f); } },
    });

    dispatch (rawhost::opMainsChanged, 0, 0, nullptr);
    dispatch (rawhost::opSetBlockSize, 0, 512, nullptr);
    dispatch (rawhost::opMainsChanged, 0, 1, nullptr);
    hosted.host.render (4);
    EXPECT_FALSE (hosted.host.getChunk().empty());
}

namespace
{
std::string toUtf8 (const std::u16string& text)
{
    // As a host would pass it on: each unit as its own UTF-8 sequence, an unpaired surrogate too.
    return platform::utf16ToUtf8 (text.data(), text.size());
}
} // namespace

// The same through the VST2: a text handed to the plug-in sets a value in 0..1 or none, a hostile
// value set directly comes back in 0..1, and the text shown fits the host's buffer. Bytes that are
// not UTF-8 (a lone lead or continuation byte, an overlong form) are among the texts, and
// parameter numbers outside the list are asked too.
TEST (OrrinvaleParameterTexts, Vst2TextsAndValuesStayInRange)
{
    PluginLoader loader;
    juce::String error;
    auto hosted = loader.load (juce::File (ORRINVALE_VST2), rate, 512, error);
    ASSERT_NE (hosted, nullptr) << error;
    struct EffectOf final : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2::AEffect*> (client.getAEffectPtr()); }
        Vst2::AEffect* effect = nullptr;
    } visitor;
    hosted->getExtensions (visitor);
    auto* effect = visitor.effect;
    ASSERT_NE (effect, nullptr);
    ASSERT_EQ (effect->numParams, 49);

    std::vector<std::string> texts;
    for (const auto& text : hostileTexts())
        texts.push_back (toUtf8 (text));
    for (const char* bytes : { "\xC3", "0.5\xC3", "\xFF\xFE", "\x80", "\xC0\xAF", "\xED\xA0\x80\xED\xB0\x80", "\xF4\x90\x80\x80" })
        texts.emplace_back (bytes);

    const auto expectShownFits = [&] (int index)
    {
        // The host's buffer of 64 bytes ends in a terminator; guard bytes after it.
        char shown[64 + 16];
        std::fill (std::begin (shown), std::end (shown), 'Z');
        shown[63] = 0;
        effect->dispatcher (effect, rawhost::opGetParamDisplay, index, 0, shown, 0.0f);
        EXPECT_NE (std::find (shown, shown + 64, 0), shown + 64) << "parameter " << index;
        EXPECT_TRUE (std::all_of (shown + 64, std::end (shown), [] (char c) { return c == 'Z'; })) << "parameter " << index;
    };

    for (int index = 0; index < effect->numParams; ++index)
    {
        SCOPED_TRACE ("parameter " + juce::String (index));
        for (auto text : texts)
        {
            effect->dispatcher (effect, rawhost::opString2Parameter, index, 0, text.data(), 0.0f);
            const float v = effect->getParameter (effect, index);
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f)
                << describe (std::u16string (text.begin(), text.end())) << " gave " << v;
            if (HasFailure())
                return;
        }
        for (const double value : hostileValues)
        {
            effect->setParameter (effect, index, (float) value);
            const float v = effect->getParameter (effect, index);
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << value << " came back as " << v;
            expectShownFits (index);
            if (HasFailure())
                return;
        }
    }
    for (const int index : { -1, effect->numParams, 1 << 30 })
    {
        std::string text = "0.5";
        effect->dispatcher (effect, rawhost::opString2Parameter, index, 0, text.data(), 0.0f);
        effect->setParameter (effect, index, 0.5f);
        EXPECT_EQ (effect->getParameter (effect, index), 0.0f);
        expectShownFits (index);
    }
    settle (*hosted, 1);
    expectPlaysAtPitch (*hosted);
}
