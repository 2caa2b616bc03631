/*
 * Drives the wrappers around the host's transport, controller, page table, automation delegate and
 * view container against a fake host that records the calls it receives. A test first disables
 * interface versions if it needs to, then makes the host object, wraps it and calls the wrapper.
 * It compares the returned code, the output arguments and the recorded method number and arguments
 * with what the fake is set to answer. Reference counts on the fake objects show what the wrappers
 * took and gave back.
 */
#include "aax_sdk/interfaces/AAX_VRuntime.h"
#include "FakeAcfHost.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fakeacf;

namespace
{
class RuntimeTest : public ::testing::Test
{
protected:
    // Gives the arguments of the newest recorded call to one method of one interface. With no such
    // call it returns a single marker text instead of an empty list, so comparisons, [0] and
    // back() still work and the failure message shows what happened; a higher index needs a
    // recorded call.
    std::vector<std::string> lastCallOf (const std::string& interfaceName, int method) const
    {
        const auto calls = host.callsOf (interfaceName, method);
        return calls.empty() ? std::vector<std::string> { "<no call>" } : calls.back().args;
    }

    // Looks at the newest call on whichever interface received it, so read it right after the
    // operation under test. The answer -1 means that nothing was called yet.
    int calledMethod() const { return host.calls().empty() ? -1 : host.calls().back().method; }

    FakeHost host;
};
} // namespace

TEST_F (RuntimeTest, TransportWithVersionOneOnly)
{
    host.disable (ids::transportV2);
    auto& context = host.makeContext();
    AAX_VTransport transport (context.asUnknown());

    // Starting at -1 makes a stray write visible: an unimplemented query must leave its outputs as
    // they were.
    int32_t rate = -1;
    int64_t offset = -1, samples = -1;
    EXPECT_EQ (transport.queryFrameRate (&rate, &offset), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (rate, -1);
    EXPECT_EQ (offset, -1);
    EXPECT_EQ (transport.queryPlayingSamplePosition (&samples), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (samples, -1);
    EXPECT_EQ (transport.unusedOperation13 (nullptr), AAX_ERROR_UNIMPLEMENTED);

    double bpm = 0;
    EXPECT_EQ (transport.queryTempo (&bpm), AAX_SUCCESS);
    EXPECT_EQ (bpm, answers::tempo);
    int32_t numerator = 0, denominator = 0;
    EXPECT_EQ (transport.queryMeter (&numerator, &denominator), AAX_SUCCESS);
    EXPECT_EQ (numerator, answers::meterNumerator);
    EXPECT_EQ (denominator, answers::meterDenominator);
    bool playing = false, looping = false;
    EXPECT_EQ (transport.queryIsPlaying (&playing), AAX_SUCCESS);
    EXPECT_TRUE (playing);
    int64_t ticks = 0, start = 0, end = 0;
    EXPECT_EQ (transport.queryTickPosition (&ticks), AAX_SUCCESS);
    EXPECT_EQ (ticks, answers::tickPosition);
    EXPECT_EQ (transport.queryLoop (&looping, &start, &end), AAX_SUCCESS);
    EXPECT_TRUE (looping);
    EXPECT_EQ (start, answers::loopStart);
    EXPECT_EQ (end, answers::loopEnd);
    EXPECT_EQ (transport.querySamplePosition (&samples), AAX_SUCCESS);
    EXPECT_EQ (samples, answers::samplePosition);

    // A preset -3 on method 12 comes back through operation 10, which proves two things at once:
    // the operation reaches that method, two places above its own number, and the host's code is
    // passed on unchanged.
    host.setResult (ids::transportV1, 12, -3);
    EXPECT_EQ (transport.unusedOperation10 (nullptr), -3);
}

TEST_F (RuntimeTest, TransportVersionTwoAnswersPositionAndFrameRate)
{
    auto& context = host.makeContext();
    AAX_VTransport transport (context.asUnknown());

    int32_t rate = -1;
    int64_t offset = -1, samples = -1;
    EXPECT_EQ (transport.queryFrameRate (&rate, &offset), AAX_SUCCESS);
    EXPECT_EQ (rate, answers::frameRate);
    EXPECT_EQ (offset, answers::frameOffset);
    EXPECT_EQ (transport.queryPlayingSamplePosition (&samples), AAX_SUCCESS);
    EXPECT_EQ (samples, answers::playingSamplePosition);
    EXPECT_EQ (transport.unusedOperation14 (nullptr), AAX_SUCCESS);
    EXPECT_EQ (calledMethod(), 16);

    // Without any transport the first-version queries answer null object.
    AAX_VTransport none (nullptr);
    double bpm = 1;
    EXPECT_EQ (none.queryTempo (&bpm), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (bpm, 1);
}

// Wrapping nothing gives two different codes: the operations in the first group answer null
// object, those in the later groups unimplemented. A change that merges the codes breaks this
// test.
TEST_F (RuntimeTest, ControllerOfANullIdentityAnswersDefaults)
{
    AAX_VController controller (nullptr);

    EXPECT_EQ (controller.setSignalLatency (64), AAX_ERROR_NULL_OBJECT);
    float rate = 1;
    EXPECT_EQ (controller.querySampleRate (&rate), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (rate, 1);
    int32_t stem = static_cast<int32_t> (0xFF9C0000u);
    EXPECT_EQ (controller.queryInputStemFormat (&stem), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (stem, static_cast<int32_t> (0xFF9C0000u));
    EXPECT_EQ (controller.postPacket (3, &stem, 4), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (controller.unusedOperation19 (nullptr), AAX_ERROR_NULL_OBJECT);

    bool flag = false;
    EXPECT_EQ (controller.queryHostFlag (&flag), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_FALSE (flag);
    EXPECT_EQ (controller.unusedOperation11 (nullptr), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (controller.unusedOperation23 (nullptr), AAX_ERROR_UNIMPLEMENTED);

    // Unlike the queries above, operation 21 clears its output even though it is unimplemented: 99
    // becomes 0. The second call passes no output at all, so the wrapper has to check the pointer
    // before it clears.
    int32_t out = 99;
    EXPECT_EQ (controller.unusedOperation21 (&out, nullptr), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (out, 0);
    EXPECT_EQ (controller.unusedOperation21 (nullptr, nullptr), AAX_ERROR_UNIMPLEMENTED);

    EXPECT_EQ (controller.createPageTable (1, 8), nullptr);
    EXPECT_EQ (controller.createPageTable ("fx", 1, 8), nullptr);
    EXPECT_EQ (controller.createPageTable (1, 8, "layout"), nullptr);
    EXPECT_EQ (controller.createPageTable ("fx", 1, 8, "layout"), nullptr);
}

TEST_F (RuntimeTest, ControllerForwardsEachOperationToItsPosition)
{
    auto& context = host.makeContext();
    AAX_VController controller (context.asUnknown());

    float rate = 0;
    EXPECT_EQ (controller.querySampleRate (&rate), AAX_SUCCESS);
    EXPECT_EQ (rate, answers::sampleRate);
    int32_t in = 0, out = 0;
    EXPECT_EQ (controller.queryInputStemFormat (&in), AAX_SUCCESS);
    EXPECT_EQ (controller.queryOutputStemFormat (&out), AAX_SUCCESS);
    EXPECT_EQ (in, answers::inputStemFormat);
    EXPECT_EQ (out, answers::outputStemFormat);

    host.setResult (ids::controllerV1, position::controllerSetSignalLatency, -8);
    EXPECT_EQ (controller.setSignalLatency (64), -8);
    EXPECT_EQ (lastCallOf ("controller v1", position::controllerSetSignalLatency), (std::vector<std::string> { "64" }));

    const char packet[4] = {};
    EXPECT_EQ (controller.postPacket (3, packet, 4), AAX_SUCCESS);
    // Arguments 0 and 2 are the packet's identifier 3 and its size 4, recorded as hexadecimal
    // text, whereas the latency above is recorded as plain decimal.
    EXPECT_EQ (lastCallOf ("controller v1", position::controllerPostPacket)[0], "0x00000003");
    EXPECT_EQ (lastCallOf ("controller v1", position::controllerPostPacket)[2], "0x00000004");

    bool flag = false;
    EXPECT_EQ (controller.queryHostFlag (&flag), AAX_SUCCESS);
    EXPECT_TRUE (flag);

    int32_t answer = 0;
    EXPECT_EQ (controller.unusedOperation21 (&answer, nullptr), AAX_SUCCESS);
    EXPECT_EQ (answer, answers::controllerMethod22);

    // Operations 11 and 12 share method 20 of the second version. The short form fills the two
    // missing values with zero; the long form passes 4 and 5, and the 5 is found again at index 2.
    EXPECT_EQ (controller.unusedOperation11 (&answer), AAX_SUCCESS);
    EXPECT_EQ (lastCallOf ("controller v2", 20)[1], "0x00000000");
    EXPECT_EQ (lastCallOf ("controller v2", 20)[2], "0x00000000");
    EXPECT_EQ (controller.unusedOperation12 (&answer, 4, 5), AAX_SUCCESS);
    EXPECT_EQ (lastCallOf ("controller v2", 20)[2], "0x00000005");

    // Operations without a caller, and the method each must reach.
    struct Case
    {
        AAX_Result (AAX_VController::*operation) (void*);
        int method;
    };

    // The step from operation to method is not constant, which is why the pairs are written out:
    // operation 1 reaches method 3, 13 reaches 13, 16 reaches 18 and 17 goes back to 16.
    const Case cases[] = {
        { &AAX_VController::unusedOperation1, 3 },   { &AAX_VController::unusedOperation5, 7 },
        { &AAX_VController::unusedOperation6, 8 },   { &AAX_VController::unusedOperation7, 9 },
        { &AAX_VController::unusedOperation9, 11 },  { &AAX_VController::unusedOperation13, 13 },
        { &AAX_VController::unusedOperation14, 14 }, { &AAX_VController::unusedOperation15, 15 },
        { &AAX_VController::unusedOperation16, 18 }, { &AAX_VController::unusedOperation17, 16 },
        { &AAX_VController::unusedOperation18, 17 }, { &AAX_VController::unusedOperation19, 19 },
        { &AAX_VController::unusedOperation20, 21 }, { &AAX_VController::unusedOperation22, 23 },
        { &AAX_VController::unusedOperation23, 24 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ ((controller.*c.operation) (nullptr), AAX_SUCCESS);
        EXPECT_EQ (calledMethod(), c.method);
    }
}

TEST_F (RuntimeTest, PageTablesAreCopiedIntoANewHostTable)
{
    auto& context = host.makeContext();
    AAX_VController controller (context.asUnknown());

    std::unique_ptr<AAX_IPageTable> table (controller.createPageTable ("fx", 2, 16, "layout"));
    ASSERT_NE (table, nullptr);
    const auto tables = host.objectsNamed ("page table");
    // Exactly one host table is made for the call. The stored table is then copied into it, which
    // is why the last recorded argument below is the label of this new object.
    ASSERT_EQ (tables.size(), 1u);
    EXPECT_EQ (lastCallOf ("page-table controller v2", 6),
               (std::vector<std::string> { "fx", "0x00000002", "16", "layout", tables[0]->label() }));
    // Held by the wrapper only, once per version.
    EXPECT_EQ (tables[0]->references, 2);

    EXPECT_EQ (table->operation1 (nullptr), AAX_SUCCESS);
    EXPECT_EQ (calledMethod(), 3);
    EXPECT_EQ (table->operation17 (nullptr), AAX_SUCCESS);
    EXPECT_EQ (calledMethod(), 19);
    // Deleting the wrapper releases both references. The fake's own record stays readable
    // afterwards, so the count of zero can be checked.
    table.reset();
    EXPECT_EQ (tables[0]->references, 0);

    // A refused copy gives no table and gives the new one back.
    host.setResult (ids::pageTableControllerV1, 3, -1);
    // The new host table already exists when the copy is refused with -1, so the wrapper must
    // release it before returning null. The newest table in the host's list is the one from this
    // call.
    EXPECT_EQ (controller.createPageTable (2, 16), nullptr);
    EXPECT_EQ (host.objectsNamed ("page table").back()->references, 0);
}

TEST_F (RuntimeTest, PageTablesNeedTheirControllerVersionAndAFactory)
{
    host.disable (ids::pageTableControllerV2);
    host.disable (ids::objectFactory);
    auto& context = host.makeContext();
    AAX_VController controller (context.asUnknown());

    // A layout needs the second page-table version. Without it the wrapper returns null, and the
    // empty record shows that method 5 was not reached.
    EXPECT_EQ (controller.createPageTable (2, 16, "layout"), nullptr);
    EXPECT_TRUE (host.callsOf ("page-table controller v2", 5).empty());

    // Without a factory the host is asked with no table, and nothing comes back.
    EXPECT_EQ (controller.createPageTable ("fx", 2, 16), nullptr);
    // The named form without a layout uses method 4 of the first version, and the null in its last
    // argument is the table that could not be made.
    EXPECT_EQ (lastCallOf ("page-table controller v1", 4).back(), "<null>");

    // A page table without its versions answers unimplemented everywhere.
    AAX_VPageTable empty (nullptr);
    EXPECT_EQ (empty.operation1 (nullptr), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (empty.operation10 (nullptr), AAX_ERROR_UNIMPLEMENTED);
}

TEST_F (RuntimeTest, AutomationDelegateForwardsIdentifiersAndValues)
{
    auto& context = host.makeContext();
    AAX_VAutomationDelegate delegate (context.asUnknown());
    const std::string v1 = "automation delegate v1";

    EXPECT_EQ (delegate.registerParameter ("Gain"), AAX_SUCCESS);
    EXPECT_EQ (delegate.requestValueChange ("Gain", 0.25), AAX_SUCCESS);
    EXPECT_EQ (delegate.reportCurrentValue ("Gain", 0.75), AAX_SUCCESS);
    EXPECT_EQ (delegate.touchParameter ("Gain"), AAX_SUCCESS);
    EXPECT_EQ (delegate.releaseParameter ("Gain"), AAX_SUCCESS);
    // This result is set for unregistering alone, so the calls before it still succeed and the -2
    // below identifies the method that was reached.
    host.setResult (ids::automationDelegateV1, position::automationUnregister, -2);
    EXPECT_EQ (delegate.unregisterParameter ("Gain"), -2);
    EXPECT_EQ (delegate.unusedOperation7 (nullptr), AAX_SUCCESS);
    EXPECT_EQ (calledMethod(), 9);

    // The fake writes doubles with six decimals, so 0.25 is compared as "0.250000". Different
    // values for request and report would reveal two swapped methods.
    EXPECT_EQ (lastCallOf (v1, position::automationRequestValue), (std::vector<std::string> { "Gain", "0.250000" }));
    EXPECT_EQ (lastCallOf (v1, position::automationReportValue), (std::vector<std::string> { "Gain", "0.750000" }));
    EXPECT_EQ (lastCallOf (v1, position::automationTouch), (std::vector<std::string> { "Gain" }));
    EXPECT_EQ (lastCallOf (v1, position::automationRelease), (std::vector<std::string> { "Gain" }));

    AAX_VAutomationDelegate none (nullptr);
    EXPECT_EQ (none.requestValueChange ("Gain", 0.5), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (none.touchParameter ("Gain"), AAX_ERROR_NULL_OBJECT);
}

TEST_F (RuntimeTest, ViewContainerWithoutVersionOne)
{
    host.disable (ids::viewContainerV1);
    host.disable (ids::viewContainerV2);
    auto& container = host.makeViewContainer();
    AAX_VViewContainer view (container.asUnknown());

    // These two return their value directly and have no result code, so a missing interface shows
    // as 0 and null.
    EXPECT_EQ (view.queryContainerType(), 0);
    EXPECT_EQ (view.queryNativeView(), nullptr);
    uint32_t modifiers = 7;
    EXPECT_EQ (view.queryModifiers (&modifiers), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (modifiers, 7u);
    // Nothing was asked of the host, so the size is not reported as taken.
    AAX_Point size { 300.0f, 400.0f };
    EXPECT_EQ (view.requestViewSize (&size), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (view.forwardParameterMouseDown ("Gain", 1), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (view.forwardParameterMouseDrag ("Gain", 1), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (view.forwardParameterMouseUp ("Gain", 1), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (view.unusedOperation8 (nullptr), AAX_ERROR_UNIMPLEMENTED);
    // Just the container's own initial reference remains, so a wrapper that found no version holds
    // nothing.
    EXPECT_EQ (container.references, 1);
}

TEST_F (RuntimeTest, ViewContainerForwardsAndKeepsItsReferences)
{
    auto& container = host.makeViewContainer();
    {
        AAX_VViewContainer view (container.asUnknown());
        EXPECT_EQ (view.queryContainerType(), answers::containerType);
        EXPECT_EQ (view.queryNativeView(), static_cast<void*> (&container));
        uint32_t modifiers = 0;
        EXPECT_EQ (view.queryModifiers (&modifiers), AAX_SUCCESS);
        EXPECT_EQ (modifiers, answers::modifiers);

        AAX_Point size { 300.0f, 400.0f };
        host.setResult (ids::viewContainerV1, position::viewContainerSetViewSize, -1);
        EXPECT_EQ (view.requestViewSize (&size), -1);
        EXPECT_EQ (lastCallOf ("view container v1", position::viewContainerSetViewSize),
                   (std::vector<std::string> { "300.000000 x 400.000000" }));

        EXPECT_EQ (view.forwardParameterMouseDrag ("Gain", 4), AAX_SUCCESS);
        EXPECT_EQ (lastCallOf ("view container v1", 8), (std::vector<std::string> { "Gain", "0x00000004" }));
        EXPECT_EQ (view.unusedOperation10 (nullptr), AAX_SUCCESS);
        EXPECT_EQ (calledMethod(), 12);
    }

    // Both queried references stay with the host after the wrapper is gone.
    EXPECT_EQ (container.references, 3);
    // Marks the two remaining references as expected: 3 counted minus the 1 it started with. The
    // wrappers in the next test give theirs back instead.
    container.expectedLeftover = 2;
}

TEST_F (RuntimeTest, WrappersGiveBackEveryReferenceTheyTook)
{
    auto& context = host.makeContext();
    {
        // All three wrap the same context, so their references add up on one counter: 1 + 6 + 2 +
        // 1 gives 10 while they live, and 1 again once the scope has destroyed them.
        AAX_VController controller (context.asUnknown());
        AAX_VTransport transport (context.asUnknown());
        AAX_VAutomationDelegate delegate (context.asUnknown());
        // Five controller versions and the factory, two transports, one delegate.
        EXPECT_EQ (context.references, 1 + 6 + 2 + 1);
    }
    EXPECT_EQ (context.references, 1);
}
