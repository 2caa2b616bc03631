/*
 * Exercises saving, restoring and comparing an effect's parameter values as one binary chunk. The
 * fixture starts an effect with two plain parameters and the bypass between them. save() asks for
 * the size first and for the data second, an order the effect insists on. Restoring merely sends
 * automation requests to the fake host, so values change once answerRequests() has played the
 * host's reply. Comparing looks at current values against the chunk and changes nothing.
 */
#include "EffectTestSupport.h"

#include <cstring>
#include <vector>

using namespace fakeacf;

namespace
{
// A host record with room for size bytes of data.
struct Record
{
    // The bytes start at zero, so a header the effect leaves alone reads as an empty name.
    // dataSize is set beforehand because it tells the effect how much room follows the header.
    explicit Record (uint32_t size) : bytes (AAX::chunkHeaderSize + size, 0) { chunk()->dataSize = int32_t (size); }
    // The pointer leads into this record's own bytes. A copied Record has separate bytes, which
    // lets a test damage a copy and keep the original.
    AAX_SPlugInChunk* chunk() { return reinterpret_cast<AAX_SPlugInChunk*> (bytes.data()); }
    std::vector<unsigned char> bytes;
};

class ChunkTest : public EffectTest
{
protected:
    // The bypass is registered between A and B, so leaving it out means skipping a middle entry,
    // not just stopping before the last.
    void startWith3()
    {
        ASSERT_EQ (start (
                       [] (TestEffect& e)
                       {
                           e.add ("A", "Gain", 0.25f);
                           e.add (AAX::masterBypassId, "Master Bypass", 0.0f);
                           e.add ("B", "Cut", 200.0f, 20.0f, 2020.0f);
                       }),
                   AAX_SUCCESS);
    }

    Record save()
    {
        uint32_t size = 0;
        EXPECT_EQ (effect->getChunkSize (AAX::controlsChunkId, &size), AAX_SUCCESS);
        Record r (size);
        r.chunk()->chunkId = AAX::controlsChunkId; // the host fills in the header's identifiers
        EXPECT_EQ (effect->getChunk (AAX::controlsChunkId, r.chunk()), AAX_SUCCESS);
        return r;
    }

    float valueOf (const char* id)
    {
        AAX_IParameter* p = nullptr;
        effect->getParameter (id, &p);
        // No test expects -1 as a literal value, so a read that writes nothing stands out.
        float f = -1.0f;
        p->getValueAsFloat (&f);
        return f;
    }

    bool equalTo (Record& r)
    {
        // Starts as false so that a call which fails without answering counts as unequal.
        bool equal = false;
        EXPECT_EQ (effect->compareChunk (r.chunk(), &equal), AAX_SUCCESS);
        return equal;
    }
};
} // namespace

TEST_F (ChunkTest, ChunkBeforeItsSizeIsRefused)
{
    startWith3();
    Record r (256);
    // This state needs 28 bytes, so 256 is room enough: the refusal comes from the missing size
    // call, and happens before the name is written.
    EXPECT_EQ (effect->getChunk (AAX::controlsChunkId, r.chunk()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ (r.chunk()->name[0], 0);
    // Starting from 7 shows that the refused call itself writes the 0.
    uint32_t size = 7;
    EXPECT_EQ (effect->getChunkSize (0x1234, &size), AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ (size, 0u);
}

TEST_F (ChunkTest, HeaderNamesTheControlsStateAndHoldsRealValues)
{
    startWith3();
    auto r = save();
    EXPECT_EQ (r.chunk()->version, -1);
    EXPECT_STREQ (r.chunk()->name, "Complete Controls State");
    // The text takes 23 of the 32 bytes, and the remaining 9 must be zero too.
    for (size_t i = std::strlen ("Complete Controls State"); i < 32; ++i)
        EXPECT_EQ (r.chunk()->name[i], 0);

    // Two doubles (A and B), the bypass left out: mark 4, then "d_A\0" 4 + 8 each.
    EXPECT_EQ (r.chunk()->dataSize, 4 + 12 + 12);
    AAX_CChunkDataParser reader;
    ASSERT_TRUE (reader.readChunk (r.chunk()));
    double b = 0;
    ASSERT_TRUE (reader.lookUpDouble ("B", &b));
    // The real value is stored, not B's normalized place between 20 and 2020.
    EXPECT_EQ (b, 200.0);
    EXPECT_FALSE (reader.lookUpDouble (AAX::masterBypassId, &b));

    int32_t n = 0;
    uint32_t id = 0;
    EXPECT_EQ (effect->getNumberOfChunks (&n), AAX_SUCCESS);
    EXPECT_EQ (n, 1);
    EXPECT_EQ (effect->getChunkIDFromIndex (0, &id), AAX_SUCCESS);
    EXPECT_EQ (id, 0x656C636Bu);
    // An index past the end also resets the id, which still held the valid one from the call
    // before.
    EXPECT_EQ (effect->getChunkIDFromIndex (1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
    EXPECT_EQ (id, 0u);
}

TEST_F (ChunkTest, SizeMustHoldBetweenTheTwoCalls)
{
    startWith3();
    uint32_t size = 0;
    ASSERT_EQ (effect->getChunkSize (AAX::controlsChunkId, &size), AAX_SUCCESS);
    // A new value keeps the size, since a double takes 8 bytes whatever it holds.
    effect->updateParameterNormalizedValue ("A", 0.75);
    Record r (size);
    EXPECT_EQ (effect->getChunk (AAX::controlsChunkId, r.chunk()), AAX_SUCCESS);

    // Another parameter adds an entry, so the size announced earlier no longer fits the state. The
    // 64 spare bytes do not help: a new size call is needed.
    effect->add ("C");
    Record bigger (size + 64);
    EXPECT_EQ (effect->getChunk (AAX::controlsChunkId, bigger.chunk()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
}

TEST_F (ChunkTest, RestoreGoesThroughTheHostAndSkipsTheBypass)
{
    startWith3();
    auto saved = save();
    effect->updateParameterNormalizedValue ("A", 0.75);
    effect->updateParameterNormalizedValue ("B", 0.5);
    effect->updateParameterNormalizedValue (AAX::masterBypassId, 1.0);
    EXPECT_FALSE (equalTo (saved));

    // Forgets the requests made by the updates above, so that those counted below come from
    // setChunk alone.
    host.clearCalls();
    EXPECT_EQ (effect->setChunk (AAX::controlsChunkId, saved.chunk()), AAX_SUCCESS);
    // Only asked so far.
    EXPECT_EQ (valueOf ("A"), 0.75f);
    const auto requests = host.callsOf ("automation delegate v1", position::automationRequestValue);
    // Two requests in registration order, and none for the bypass although it was changed as well.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].args[0], "A");
    EXPECT_EQ (requests[1].args[0], "B");

    answerRequests();
    EXPECT_EQ (valueOf ("A"), 0.25f);
    EXPECT_EQ (valueOf ("B"), 200.0f);
    EXPECT_EQ (valueOf (AAX::masterBypassId), 1.0f);
    EXPECT_TRUE (equalTo (saved)); // the bypass is not compared either
}

TEST_F (ChunkTest, OtherChunksCompareEqual)
{
    startWith3();
    auto saved = save();
    effect->updateParameterNormalizedValue ("A", 0.75);
    // A now differs from the saved value, so under the controls id this chunk would compare
    // unequal. Under an id the effect does not know, the contents do not count.
    saved.chunk()->chunkId = 0x41424344;
    EXPECT_TRUE (equalTo (saved));
}

TEST_F (ChunkTest, AMissingEntryComparesUnequalAndRestoresNothingForIt)
{
    startWith3();
    // Only A, at 0.5.
    AAX_CChunkDataParser writer;
    writer.storeDouble ("A", 0.5);
    Record r (uint32_t (writer.computeChunkSize()));
    ASSERT_EQ (writer.GetChunkData (r.chunk()), 0);
    r.chunk()->chunkId = AAX::controlsChunkId;

    // A matches the chunk, which leaves the absent B as the one reason for the unequal answer.
    effect->updateParameterNormalizedValue ("A", 0.5);
    EXPECT_FALSE (equalTo (r));

    // Moves B away from its default, so that a restore falling back to the default would be
    // noticed.
    effect->updateParameterNormalizedValue ("B", 0.25);
    const float before = valueOf ("B");
    host.clearCalls();
    EXPECT_EQ (effect->setChunk (AAX::controlsChunkId, r.chunk()), AAX_SUCCESS);
    answerRequests();
    EXPECT_EQ (valueOf ("A"), 0.5f);
    EXPECT_EQ (valueOf ("B"), before);
}

TEST_F (ChunkTest, FloatsCompareAsFloats)
{
    ASSERT_EQ (start ([] (TestEffect& e) { e.add ("A", "Gain", 0.1f); }), AAX_SUCCESS);
    AAX_CChunkDataParser writer;
    // 0.1 has no exact float form: widened, 0.1f is about 0.1000000015, which differs from the
    // double 0.1. The stored double must still match the float parameter.
    writer.storeDouble ("A", double (0.1f));
    Record r (uint32_t (writer.computeChunkSize()));
    writer.GetChunkData (r.chunk());
    r.chunk()->chunkId = AAX::controlsChunkId;
    EXPECT_TRUE (equalTo (r));
}

TEST_F (ChunkTest, NoParametersGiveAMarkOnlyChunkThatComparesEqual)
{
    ASSERT_EQ (start ([] (TestEffect&) {}), AAX_SUCCESS);
    auto r = save();
    EXPECT_EQ (r.chunk()->dataSize, 4);
    EXPECT_TRUE (equalTo (r));
}

TEST_F (ChunkTest, DamagedChunksAreRefusedAndChangeNothing)
{
    startWith3();
    auto saved = save();
    effect->updateParameterNormalizedValue ("A", 0.75);

    auto wrongMark = saved;
    AAX::chunkData (wrongMark.chunk())[0] = 0x02;
    auto overrun = saved;
    // The data shrinks from 28 to 25 bytes. A's entry is still whole, so the absence of requests
    // below shows that the entire chunk is checked before anything is asked of the host.
    overrun.chunk()->dataSize -= 3; // B's value runs past the end

    for (auto* r : { &wrongMark, &overrun })
    {
        host.clearCalls();
        EXPECT_EQ (effect->setChunk (AAX::controlsChunkId, r->chunk()), AAX_ERROR_MALFORMED_CHUNK);
        EXPECT_TRUE (host.callsOf ("automation delegate v1", position::automationRequestValue).empty());
        EXPECT_EQ (valueOf ("A"), 0.75f);
    }

    // The chunk itself is undamaged here; the id passed beside it is enough for a refusal.
    EXPECT_EQ (effect->setChunk (0x1234, saved.chunk()), AAX_ERROR_INVALID_CHUNK_ID);
}
