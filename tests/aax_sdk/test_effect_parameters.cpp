/*
 * Exercises an effect's parameter registry, its packet dispatcher and the methods a host calls on
 * it, against a fake host that records what reaches it. The registry tests add parameters without
 * starting the effect; the others register them in the lambda given to start, or set the hook and
 * call initialize themselves when the outcome of starting is the point. A parameter update marks a
 * packet dirty, a dispatch runs its handler, and the result is read back through posts(), as
 * messages are through traces(). Fresh packets are dirty, so tests that count posts flush or clear
 * the host's record first.
 */
#include "EffectTestSupport.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace fakeacf;

// Registry

TEST_F (EffectTest, RegistryRefusesADuplicateAndOwnsIt)
{
    auto& r = effect->registry();
    EXPECT_NE (effect->add ("A"), nullptr);
    EXPECT_EQ (effect->add ("A", "Other"), nullptr); // deleted by the registry: ASan sees a leak otherwise
    EXPECT_EQ (r.getNumberOfParameters(), 1);
    // The first registration wins: the name is still the helper's default, not the "Other" of the
    // refused one.
    EXPECT_EQ (r.getParameterByID ("A")->name(), "Gain");
    EXPECT_FALSE (r.addParameter (nullptr));
    // The refused duplicate and the refused null leave one trace between them.
    EXPECT_EQ (traces().size(), 1u);
}

TEST_F (EffectTest, RegistryFindsByIdentifierAndIndex)
{
    auto& r = effect->registry();
    effect->add ("A");
    effect->add ("B");
    auto* c = effect->add ("C");
    EXPECT_EQ (r.getParameterIndex ("C"), 2);
    EXPECT_EQ (r.getParameterIndex ("D"), -1);
    // A null identifier gives the same answer as an unknown one, so callers need no check of their
    // own.
    EXPECT_EQ (r.getParameterIndex (nullptr), -1);
    EXPECT_EQ (r.getParameterByID ("C"), c);
    EXPECT_EQ (r.getParameterByID (nullptr), nullptr);
    EXPECT_EQ (r.getParameterAtIndex (2), c);
    EXPECT_EQ (r.getParameterAtIndex (3), nullptr);
    EXPECT_EQ (r.getParameterAtIndex (-1), nullptr);
}

// Identifiers are kept to 31 characters, here the 26 letters plus "01234", so the two suffixes are
// lost and the second add is a duplicate of the first. The last identifier of the test has an X as
// its 31st character, which survives the cut and keeps it distinct.
TEST_F (EffectTest, IdentifiersAlikeInTheirFirst31CharactersCollideLoudly)
{
    const char* first = "abcdefghijklmnopqrstuvwxyz01234_first";
    const char* second = "abcdefghijklmnopqrstuvwxyz01234_second";
    ASSERT_NE (effect->add (first), nullptr);
    EXPECT_EQ (effect->add (second), nullptr);
    EXPECT_EQ (effect->registry().getNumberOfParameters(), 1);

    // Each long identifier is reported when cut; the collision once more, with a trace.
    const auto reports = host.callsOf ("host services v3", position::servicesAssertion);
    // Two reports come from cutting the two identifiers, and the third, at index 2, from the
    // collision.
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (reports[2].args[2], "isNew");
    ASSERT_EQ (traces().size(), 1u);
    EXPECT_NE (traces()[0][1].find ("abcdefghijklmnopqrstuvwxyz01234"), std::string::npos);

    // Differing within the kept part is fine.
    EXPECT_NE (effect->add ("abcdefghijklmnopqrstuvwxyz0123X_first"), nullptr);
}

// Dispatcher

namespace
{
// Target for packet handlers that notes which identifier it was called with and answers with a
// result the test chooses.
struct Recorder
{
    std::vector<std::string> handled;
    AAX_Result answer = AAX_SUCCESS;

    // Taking the identifier as well as the packet lets a test see which of several registrations
    // on one port the dispatcher picked.
    AAX_Result fill (const char* id, AAX_CPacket& packet)
    {
        handled.push_back (id);
        // A size of 4 makes the packet worth posting; its content does not matter to these tests.
        packet.size = 4;
        return answer;
    }
};
} // namespace

// Packets are kept by port, so two identifiers on port 3 lead to one handler call and one post.
// The call carries "Alpha" even though "Zeta" was registered first, and it does so whichever of
// the two was marked.
TEST_F (EffectTest, TwoIdentifiersOnOnePortShareOnePacketPostedOnce)
{
    ASSERT_EQ (start ([] (TestEffect&) {}), AAX_SUCCESS);
    Recorder rec;
    auto& d = effect->dispatcher();
    // The handler refers to rec by pointer, so rec has to outlive the last dispatch of the test.
    AAX_CPacketHandler<Recorder> handler (&rec, &Recorder::fill);
    ASSERT_EQ (d.registerPacket ("Zeta", 3, handler), AAX_SUCCESS);
    ASSERT_EQ (d.registerPacket ("Alpha", 3, handler), AAX_SUCCESS);

    // New packets start dirty.
    host.clearCalls();
    EXPECT_EQ (d.dispatch(), AAX_SUCCESS);
    EXPECT_EQ (rec.handled, (std::vector<std::string> { "Alpha" }));
    EXPECT_EQ (posts().size(), 1u);

    for (const char* marked : { "Zeta", "Alpha" })
    {
        rec.handled.clear();
        // Clearing both records in each round keeps the counts below about this round's mark
        // alone.
        host.clearCalls();
        EXPECT_EQ (d.markDirty (marked), AAX_SUCCESS);
        EXPECT_EQ (d.dispatch(), AAX_SUCCESS);
        EXPECT_EQ (rec.handled, (std::vector<std::string> { "Alpha" })) << marked;
        ASSERT_EQ (posts().size(), 1u) << marked;
        // The first recorded argument of a post is the port, written as eight hex digits.
        EXPECT_EQ (posts()[0].args[0], "0x00000003");
    }

    // Nothing dirty, nothing posted; an unknown identifier marks nothing.
    rec.handled.clear();
    host.clearCalls();
    EXPECT_EQ (d.markDirty ("Nobody"), AAX_SUCCESS);
    EXPECT_EQ (d.dispatch(), AAX_SUCCESS);
    EXPECT_TRUE (rec.handled.empty());
    EXPECT_TRUE (posts().empty());
}

// A handler's error stays inside the dispatcher: dispatch still answers success, the packet is not
// posted, and the mark is cleared, so a handler that keeps failing is not retried until something
// marks its packet again.
TEST_F (EffectTest, AFailingHandlerPostsNothingAndClearsTheMark)
{
    ASSERT_EQ (start ([] (TestEffect&) {}), AAX_SUCCESS);
    Recorder rec;
    rec.answer = AAX_ERROR_NULL_OBJECT;
    auto& d = effect->dispatcher();
    d.registerPacket ("A", 5, AAX_CPacketHandler<Recorder> (&rec, &Recorder::fill));
    host.clearCalls();
    EXPECT_EQ (d.dispatch(), AAX_SUCCESS);
    // The handler did run once; it was its answer that stopped the post.
    EXPECT_EQ (rec.handled.size(), 1u);
    EXPECT_TRUE (posts().empty());

    rec.handled.clear();
    EXPECT_EQ (d.dispatch(), AAX_SUCCESS);
    EXPECT_TRUE (rec.handled.empty()); // no longer dirty

    // A negative port is refused at registration, before a handler could be tied to it.
    EXPECT_EQ (d.registerPacket ("B", -1, AAX_CPacketHandler<Recorder> (&rec, &Recorder::fill)), AAX_ERROR_PORT_ID_OUT_OF_RANGE);
}

// A handler may mark packets while it is being dispatched, so the dispatcher's lock has to be one
// its own thread can take twice. With a plain lock this test would hang instead of reporting a
// failure.
TEST_F (EffectTest, HandlerReachingTheDispatcherAgainDoesNotBlock)
{
    ASSERT_EQ (start ([] (TestEffect&) {}), AAX_SUCCESS);

    struct Nested
    {
        AAX_CPacketDispatcher* d = nullptr;
        // This form of handler takes the packet without the identifier; the dispatcher accepts
        // both forms.
        AAX_Result fill (AAX_CPacket& packet)
        {
            packet.size = 0;
            return d->markDirty ("A"); // takes the lock the dispatch already holds
        }
    } nested { &effect->dispatcher() };

    effect->dispatcher().registerPacket ("A", 1, AAX_CPacketHandler<Nested> (&nested, &Nested::fill));
    EXPECT_EQ (effect->dispatcher().dispatch(), AAX_SUCCESS);
}

// Follows a bypass change from the host's update to the posted bytes, with the dispatcher's own
// packParameterValue as the handler.
TEST_F (EffectTest, BypassUpdateReachesThePacketAsAFloat)
{
    ASSERT_EQ (start (
                   [] (TestEffect& e)
                   {
                       e.add (AAX::masterBypassId, "Master Bypass");
                       e.dispatcher().registerPacket (
                           AAX::masterBypassId, AAX::masterBypassPort,
                           AAX_CPacketHandler<AAX_CPacketDispatcher> (&e.dispatcher(), &AAX_CPacketDispatcher::packParameterValue));
                   }),
               AAX_SUCCESS);
    // Sends the packet that is dirty from its registration, so that the single post counted below
    // can come only from the update.
    effect->sendPendingPackets();
    host.clearCalls();

    EXPECT_EQ (effect->updateParameterNormalizedValue (AAX::masterBypassId, 1.0), AAX_SUCCESS);
    EXPECT_EQ (effect->sendPendingPackets(), AAX_SUCCESS);
    const auto p = posts();
    ASSERT_EQ (p.size(), 1u);
    EXPECT_EQ (p[0].args[0], "0x00000003");
    // The size is 4 bytes, that of a float, although the update was given as a double.
    EXPECT_EQ (p[0].args[2], "0x00000004");
    const auto bytes = postedBytes (p[0]);
    float value = 0.0f;
    // Copying the bytes avoids reading a float through a pointer of another type or alignment. The
    // value 1.0 is exact as a float, so plain equality will do.
    std::memcpy (&value, bytes.data(), 4);
    EXPECT_EQ (value, 1.0f);
}

// Effect parameters

TEST_F (EffectTest, WithoutBypassTheEmptyIdentifierIsExcluded)
{
    ASSERT_EQ (start (
                   [] (TestEffect& e)
                   {
                       e.add ("A");
                       e.add ("B");
                       e.add ("C");
                   }),
               AAX_SUCCESS);
    // The text starts as "x" so that the empty result proves the call wrote to it.
    AAX_CString bypass ("x");
    EXPECT_EQ (effect->getMasterBypassParameter (&bypass), AAX_SUCCESS);
    EXPECT_EQ (bypass, "");
    EXPECT_EQ (effect->getNumChunkedParameters(), 2);
}

// With a bypass parameter its own identifier takes the excluded place, so two parameters less one
// give 1.
TEST_F (EffectTest, WithBypassItIsNamedAndExcluded)
{
    ASSERT_EQ (start (
                   [] (TestEffect& e)
                   {
                       e.add ("A");
                       e.add (AAX::masterBypassId);
                   }),
               AAX_SUCCESS);
    AAX_CString bypass;
    effect->getMasterBypassParameter (&bypass);
    EXPECT_EQ (bypass, "MasterBypassID");
    EXPECT_EQ (effect->getNumChunkedParameters(), 1);
}

// When the hook fails, initialize hands its error back and stops before the exclusion is set up.
// The parameter added before the failure stays registered, yet the chunked count remains 0.
TEST_F (EffectTest, AHookFailureIsReturnedAndNothingIsExcluded)
{
    effect->hook = [] (TestEffect& e)
    {
        e.add ("A");
        // The conversion fixes the lambda's return type to AAX_Result, which would otherwise be
        // deduced from the constant.
        return AAX_Result (AAX_ERROR_NULL_OBJECT);
    };
    EXPECT_EQ (effect->initialize (host.makeContext().asUnknown()), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (effect->getNumChunkedParameters(), 0);

    // The empty identifier is not excluded: a parameter named "" would be chunked.
    uint32_t size = 0;
    EXPECT_EQ (effect->getChunkSize (AAX::controlsChunkId, &size), AAX_SUCCESS);
    // More than 4 bytes shows that the chunk has room for the parameter, although the count above
    // says 0.
    EXPECT_GT (size, 4u);
}

// What the plug-in throws inside a host's call (out of memory while it starts) answers failure
// there, and never reaches the host, which ends unless it catches it.
TEST_F (EffectTest, AnExceptionInsideTheHostsCallAnswersFailure)
{
    // The return type has to be written out, since a body that only throws would be deduced as
    // returning void and would not fit the hook.
    effect->hook = [] (TestEffect&) -> AAX_Result { throw std::bad_alloc(); };
    EXPECT_EQ (effect->initialize (host.makeContext().asUnknown()), AAX_ERROR_UNKNOWN_EXCEPTION);
}

// The candidates are the full name, its shortened names and, for a name holding line breaks, each
// of its lines. The longest one within the limit is taken; when none fits, the text is cut to the
// limit.
TEST_F (EffectTest, NameOfLengthPicksTheLongestFittingLine)
{
    ASSERT_EQ (start (
                   [] (TestEffect& e)
                   {
                       e.add ("F", "Frequency")->addShortenedName (AAX_CString ("Freq"));
                       // The line break makes two candidates of one name, "Gain" with 4 characters
                       // and "Gn" with 2, so a limit of 3 picks "Gn".
                       e.add ("G", "Gain\nGn");
                   }),
               AAX_SUCCESS);

    struct Case
    {
        const char* id;
        int32_t limit;
        const char* expected;
    };

    // For F, a limit of 4 just admits "Freq", 20 admits the 9 characters of "Frequency", and 3
    // admits neither, so "Fre" is what remains. A limit of 0 gives an empty text, still with
    // success.
    for (auto c : { Case { "F", 4, "Freq" }, Case { "F", 20, "Frequency" }, Case { "F", 3, "Fre" }, Case { "F", 0, "" },
                    Case { "G", 3, "Gn" }, Case { "G", 10, "Gain" } })
    {
        AAX_CString out ("untouched");
        EXPECT_EQ (effect->getParameterNameOfLength (c.id, &out, c.limit), AAX_SUCCESS);
        EXPECT_EQ (out, c.expected) << c.id << " limit " << c.limit;
    }

    AAX_CString out ("x");
    // An unknown identifier is no error here: the call succeeds and empties the text. A null text
    // is the error.
    EXPECT_EQ (effect->getParameterNameOfLength ("Nope", &out, 4), AAX_SUCCESS);
    EXPECT_EQ (out, "");
    EXPECT_EQ (effect->getParameterNameOfLength ("F", nullptr, 4), AAX_ERROR_INVALID_STRING_CONVERSION);
}

TEST_F (EffectTest, HostUpdatesCountOnlyChanges)
{
    ASSERT_EQ (start ([] (TestEffect& e) { e.add ("A", "Gain", 0.2f); }), AAX_SUCCESS);
    int32_t changes = -1;
    // The update repeats the default as the same float, 0.2f. The double 0.2 is a slightly
    // different number and would blur what "unchanged" means.
    effect->updateParameterNormalizedValue ("A", 0.2f);
    effect->getNumberOfChanges (&changes);
    EXPECT_EQ (changes, 0);
    effect->updateParameterNormalizedValue ("A", 0.7);
    effect->getNumberOfChanges (&changes);
    EXPECT_EQ (changes, 1);
    double v = 0;
    effect->getParameterNormalizedValue ("A", &v);
    // The tolerance allows for 0.7 having been rounded to a float on the way.
    EXPECT_NEAR (v, 0.7, 1e-6);
    EXPECT_EQ (effect->updateParameterNormalizedValue ("Nope", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
}

// Both roads add the offset to the current value and clamp: 0.8 + 0.5 = 1.3 becomes 1, and 0.3 -
// 2.0 = -1.7 becomes 0. They differ in what they do with the result.
TEST_F (EffectTest, RelativeChangesClampToTheUnitRange)
{
    ASSERT_EQ (start (
                   [] (TestEffect& e)
                   {
                       e.add ("A", "Gain", 0.8f);
                       e.add ("B", "Gain", 0.3f);
                   }),
               AAX_SUCCESS);
    host.clearCalls();

    // The plug-in's road only asks the host.
    EXPECT_EQ (effect->setParameterNormalizedRelative ("A", 0.5), AAX_SUCCESS);
    EXPECT_EQ (effect->setParameterNormalizedRelative ("B", -2.0), AAX_SUCCESS);
    const auto requests = host.callsOf ("automation delegate v1", position::automationRequestValue);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].args, (std::vector<std::string> { "A", "1.000000" }));
    EXPECT_EQ (requests[1].args, (std::vector<std::string> { "B", "0.000000" }));
    double v = -1;
    effect->getParameterNormalizedValue ("A", &v);
    // The value is still 0.8 because the request has not come back from the host as an update.
    EXPECT_NEAR (v, 0.8, 1e-6);

    // The host's road sets at once.
    EXPECT_EQ (effect->updateParameterNormalizedRelative ("A", 0.5), AAX_SUCCESS);
    EXPECT_EQ (effect->updateParameterNormalizedRelative ("B", -2.0), AAX_SUCCESS);
    effect->getParameterNormalizedValue ("A", &v);
    EXPECT_EQ (v, 1.0);
    effect->getParameterNormalizedValue ("B", &v);
    EXPECT_EQ (v, 0.0);
    EXPECT_EQ (effect->setParameterNormalizedRelative ("Nope", 0.1), AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST_F (EffectTest, IdentifierFromIndexOutsideTheRangeIsEmpty)
{
    ASSERT_EQ (start (
                   [] (TestEffect& e)
                   {
                       e.add ("A");
                       e.add ("B");
                   }),
               AAX_SUCCESS);
    AAX_CString id;
    EXPECT_EQ (effect->getParameterIDFromIndex (1, &id), AAX_SUCCESS);
    EXPECT_EQ (id, "B");

    // One index just below the range and one just past the two parameters; both must also empty
    // the text they are given.
    for (int32_t index : { -1, 2 })
    {
        AAX_CString out ("x");
        EXPECT_EQ (effect->getParameterIDFromIndex (index, &out), AAX_ERROR_INVALID_PARAMETER_ID);
        EXPECT_EQ (out, "");
    }

    int32_t index = 0;
    EXPECT_EQ (effect->getParameterIndex ("Nope", &index), AAX_ERROR_INVALID_PARAMETER_ID);
    // The index is written on failure too, so a caller who skips the result gets -1 and not a
    // stale 0.
    EXPECT_EQ (index, -1);
}

TEST_F (EffectTest, PageTableWithoutHostObjectSucceeds)
{
    ASSERT_EQ (start ([] (TestEffect&) {}), AAX_SUCCESS);
    EXPECT_EQ (effect->updatePageTable (0, 8, nullptr, nullptr), AAX_SUCCESS);
}

TEST_F (EffectTest, AnswersItsFourInterfacesAndNothingElse)
{
    for (const auto& iid :
         { AAX::Ids::effectParameters1, AAX::Ids::effectParameters2, AAX::Ids::effectParameters3, AAX::Ids::effectParameters4 })
    {
        void* out = nullptr;
        EXPECT_EQ (effect->QueryInterface (iid, &out), ACF::ok);
        // Each of the four identifiers yields the same pointer, the newest interface, which
        // therefore has to serve callers of the older ones as well.
        EXPECT_EQ (out, static_cast<AAX_IACFEffectParameters_V4*> (effect));
        // Gives back the reference that the successful query added.
        effect->Release();
    }

    // Starts non-null so that the null below shows a refused query clears its output.
    void* out = reinterpret_cast<void*> (1);
    EXPECT_EQ (effect->QueryInterface (AAX::Ids::effectGui, &out), ACF::noInterface);
    EXPECT_EQ (out, nullptr);
}

// Calls methods by their place in the interface's table, as a host does. Inserting, removing or
// reordering a virtual method shifts the places behind it, which still compiles but fails here.
TEST_F (EffectTest, EntriesSitAtTheirPositions)
{
    ASSERT_EQ (start ([] (TestEffect& e) { e.add ("A", "Gain", 0.25f); }), AAX_SUCCESS);
    int32_t count = 0;
    // The extra parentheses keep the macro from splitting its argument at the commas of the
    // template list.
    EXPECT_EQ ((callAt<int32_t, int32_t*> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 6, &count)), AAX_SUCCESS);
    EXPECT_EQ (count, 1);
    double v = 0;
    EXPECT_EQ ((callAt<int32_t, const char*, double*> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 23, "A", &v)), AAX_SUCCESS);
    EXPECT_EQ (v, 0.25);
    EXPECT_EQ ((callAt<int32_t, const char*, double> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 29, "A", 0.5)), AAX_SUCCESS);
    EXPECT_EQ ((callAt<int32_t, uint32_t, int32_t, void*, void*> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 50, 0u, 0, nullptr,
                                                                  nullptr)),
               AAX_SUCCESS);
    EXPECT_EQ ((callAt<int32_t> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 52)), AAX_SUCCESS);
    EXPECT_EQ ((callAt<int32_t, uint32_t, int32_t, void*> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 51, 0u, 0, nullptr)),
               AAX_ERROR_UNIMPLEMENTED);
    int32_t changes = 0;
    EXPECT_EQ ((callAt<int32_t, int32_t*> (static_cast<AAX_IACFEffectParameters_V4*> (effect), 39, &changes)), AAX_SUCCESS);
    // The single change is the move from 0.25 to 0.5 made through position 29.
    EXPECT_EQ (changes, 1);
}
