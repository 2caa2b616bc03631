/*
 * Checks how a float parameter converts between real values, normalized positions, steps and
 * texts, and how its sets and updates travel to and from the host's automation. The tests build
 * their parameter through make() and then read results from the parameter itself and from the
 * host's call record, which automationCalls() and assertionReports() filter. That record grows
 * until clearCalls() empties it, so a test with several phases clears it just before the step it
 * wants to observe. Tests that expect an assertion report call startServices() before the step
 * that causes it.
 */
#include "aax_sdk/interfaces/AAX_CLinearTaperDelegate.h"
#include "aax_sdk/interfaces/AAX_CNumberDisplayDelegate.h"
#include "aax_sdk/interfaces/AAX_CParameter.h"
#include "aax_sdk/interfaces/AAX_VRuntime.h"
#include "HostServicesFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fakeacf;

namespace
{
using Parameter = AAX_CParameter<float>;

class ParameterTest : public HostServicesTest
{
protected:
    std::unique_ptr<Parameter> make (const char* id = "Gain", float defaultValue = 0.3f)
    {
        // The default taper spans 0 to 1, so real and normalized values are the same number until
        // a test installs another taper. The display writes three decimals, which is why 0.3 reads
        // back as "0.300".
        return std::make_unique<Parameter> (id, AAX_CString ("Frequency"), defaultValue, AAX_CLinearTaperDelegate<float, 0>(),
                                            AAX_CNumberDisplayDelegate<float, 3, 0>(), true);
    }

    // The automation calls that reached the host, as "method:arguments".
    std::vector<std::string> automationCalls() const
    {
        std::vector<std::string> found;

        for (auto& c : host.calls())
        {
            // Other host traffic, such as service calls, is dropped so that tests can compare the
            // whole list exactly.
            if (c.interfaceName != "automation delegate v1")
                continue;

            // The method's number comes first and each argument follows after a colon, so posting
            // 0.75 for Gain reads "5:Gain:0.750000".
            std::string text = std::to_string (c.method);
            for (auto& a : c.args)
                text += ":" + a;
            found.push_back (text);
        }

        return found;
    }

    // In the reports found here, argument 2 is the text of the condition that failed.
    std::vector<Call> assertionReports() const { return host.callsOf ("host services v3", position::servicesAssertion); }
};
} // namespace

TEST_F (ParameterTest, ConstructionSetsTheDefaultThroughTheTaper)
{
    auto p = make();
    EXPECT_STREQ (p->identifier(), "Gain");
    EXPECT_EQ (p->name(), "Frequency");
    EXPECT_TRUE (p->automatable());
    EXPECT_EQ (p->getNumberOfSteps(), 128u);
    EXPECT_EQ (p->getType(), 1);
    EXPECT_EQ (p->getOrientation(), 0);
    // 0.3 has no exact binary form, so this comparison allows for rounding; 0.25 and 1.0 are exact
    // and are compared with EXPECT_EQ.
    EXPECT_FLOAT_EQ (p->getValue(), 0.3f);

    // A default outside the taper's range becomes its limit.
    auto high = make ("High", 1.5f);
    EXPECT_EQ (high->getValue(), 1.0f);
    EXPECT_EQ (high->getNormalizedDefaultValue(), 1.0);

    // The new default is given as a normalized position and read back as a real value.
    // setToDefaultValue() then makes it the current value at once, as no automation delegate is
    // set.
    high->setNormalizedDefaultValue (0.25);
    EXPECT_EQ (high->getDefaultValue(), 0.25f);
    high->setToDefaultValue();
    EXPECT_EQ (high->getValue(), 0.25f);
}

TEST_F (ParameterTest, StepConversions)
{
    auto p = make();

    struct FromStep
    {
        int32_t step;
        double normalized;
    };

    // With 128 steps, step s lies at s / 127, so 64 gives about 0.504. Step 200 is past the end
    // and gives 1.0, and so does -1, as if it were a huge unsigned step rather than one below
    // zero.
    for (const auto& c :
         { FromStep { 127, 1.0 }, FromStep { 0, 0.0 }, FromStep { 64, 64.0 / 127.0 }, FromStep { 200, 1.0 }, FromStep { -1, 1.0 } })
        EXPECT_DOUBLE_EQ (p->getNormalizedValueFromStep (c.step), c.normalized) << c.step;

    struct ToStep
    {
        double normalized;
        int32_t step;
    };

    // The way back rounds to the nearest step: 0.5 * 127 = 63.5 gives 64, 0.003 * 127 = 0.381
    // gives 0 and 0.004 * 127 = 0.508 gives 1. Positions outside 0 to 1 give the first or last
    // step.
    for (const auto& c : { ToStep { 0.5, 64 }, ToStep { 1.0, 127 }, ToStep { 0.0, 0 }, ToStep { 0.003, 0 }, ToStep { 0.004, 1 },
                           ToStep { -0.3, 0 }, ToStep { 1.7, 127 } })
        EXPECT_EQ (p->getStepValueFromNormalizedValue (c.normalized), c.step) << c.normalized;

    p->setStepValue (127);
    EXPECT_EQ (p->getValue(), 1.0f);
    EXPECT_EQ (p->getStepValue(), 127u);

    // With one step every conversion gives 0 and a step set does nothing.
    p->setNumberOfSteps (1);
    // One step leaves steps - 1 = 0 as the divisor, so this case needs an answer of its own.
    EXPECT_EQ (p->getNormalizedValueFromStep (0), 0.0);
    EXPECT_EQ (p->getNormalizedValueFromStep (1), 0.0);
    EXPECT_EQ (p->getStepValueFromNormalizedValue (1.0), 0);
    p->setStepValue (0);
    // Still the value from step 127 above; applying step 0 would have moved it to 0.
    EXPECT_EQ (p->getValue(), 1.0f);
    EXPECT_EQ (p->getStepValue(), 0u);
}

TEST_F (ParameterTest, ZeroStepsIsReportedAndIgnored)
{
    startServices();
    auto p = make();
    // 5 differs from the initial 128, so reading it back shows that the refused 0 neither took
    // effect nor restored the initial count.
    p->setNumberOfSteps (5);
    p->setNumberOfSteps (0);
    EXPECT_EQ (p->getNumberOfSteps(), 5u);

    const auto reports = assertionReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].args[2], "0 < numSteps");
}

TEST_F (ParameterTest, ShortenedNamesPickTheLongestThatFits)
{
    auto p = make();
    // With no shortened name added, the full name comes back although its nine characters exceed
    // the limit.
    EXPECT_EQ (p->shortenedName (2), "Frequency");

    p->addShortenedName (AAX_CString ("Freq"));
    p->addShortenedName (AAX_CString ("Frequ"));

    struct Case
    {
        int32_t limit;
        const char* expected;
    };

    // Limit 4 rules out "Frequ" and gives "Freq"; limit 8 is one short of the full name and gives
    // "Frequ". When nothing fits, as with 2, the shortest name is returned even though it is too
    // long. A negative limit gives the full name.
    for (const auto& c : { Case { 5, "Frequ" }, Case { 4, "Freq" }, Case { 2, "Freq" }, Case { 9, "Frequency" }, Case { 8, "Frequ" },
                           Case { 20, "Frequency" }, Case { -1, "Frequency" } })
        EXPECT_EQ (p->shortenedName (c.limit), c.expected) << c.limit;

    // A name of the same length replaces the earlier one.
    p->addShortenedName (AAX_CString ("Freq"));
    // Also four characters long, so it takes the place of "Freq" for limit 4.
    p->addShortenedName (AAX_CString ("Frq."));
    EXPECT_EQ (p->shortenedName (4), "Frq.");
    p->clearShortenedNames();
    EXPECT_EQ (p->shortenedName (4), "Frequency");
}

TEST_F (ParameterTest, LongIdentifierIsCutAndReported)
{
    startServices();
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    ASSERT_EQ (forty.size(), 40u);

    auto p = make (forty.c_str());
    // The condition is strict, so one place stays free for the closing zero and 31 of the 40
    // characters survive.
    EXPECT_EQ (std::string (p->identifier()), forty.substr (0, 31));
    const auto reports = assertionReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].args[2], "len < eParemeterDefaultMaxIdentifierSize");

    // The caller owns the clone. It carries the identifier as already cut.
    std::unique_ptr<AAX_IParameterValue> copy (p->cloneValue());
    EXPECT_EQ (std::string (copy->identifier()), forty.substr (0, 31));

    // 31 characters fit.
    auto fits = make (forty.substr (0, 31).c_str());
    EXPECT_EQ (std::string (fits->identifier()), forty.substr (0, 31));
    // Still the one report from the forty characters; neither the clone nor the name of exactly 31
    // added another.
    EXPECT_EQ (assertionReports().size(), 1u);
}

TEST_F (ParameterTest, WithAnAutomationDelegateLocalSetsWaitForTheHost)
{
    auto& context = host.makeContext();
    // Declared outside the inner block because the parameter still calls the delegate while it is
    // being destroyed, to unregister.
    AAX_VAutomationDelegate automation (context.asUnknown());
    {
        auto p = make();
        p->setAutomationDelegate (&automation);
        p->setValue (0.75f);
        EXPECT_FLOAT_EQ (p->getValue(), 0.3f);
        // Setting the delegate registers the parameter (3). The set is then wrapped in a touch (7)
        // and a release (8) around the posted value (5), and the parameter keeps 0.3 until the
        // host answers through updateNormalizedValue().
        EXPECT_EQ (automationCalls(), (std::vector<std::string> { "3:Gain", "7:Gain", "5:Gain:0.750000", "8:Gain" }));

        // The host's update sets the value and is reported back as given.
        host.clearCalls();
        p->updateNormalizedValue (0.75);
        EXPECT_FLOAT_EQ (p->getValue(), 0.75f);
        EXPECT_EQ (automationCalls(), (std::vector<std::string> { "6:Gain:0.750000" }));

        // The same value again with nothing pending sends nothing.
        host.clearCalls();
        p->updateNormalizedValue (0.75);
        EXPECT_TRUE (automationCalls().empty());

        // A taper change makes the next update apply even when the value is the same.
        AAX_CLinearTaperDelegate<float, 0> sameRange (0.0f, 1.0f);
        // True keeps the real value, and the range is unchanged, so the value stays 0.75 and the
        // repeated update below would otherwise send nothing.
        p->setTaperDelegate (sameRange, true);
        host.clearCalls();
        p->updateNormalizedValue (0.75);
        EXPECT_EQ (automationCalls(), (std::vector<std::string> { "6:Gain:0.750000" }));

        // A new display is announced with the current value.
        host.clearCalls();
        AAX_CNumberDisplayDelegate<float, 1, 0> oneDecimal;
        p->setDisplayDelegate (oneDecimal);
        EXPECT_EQ (automationCalls(), (std::vector<std::string> { "6:Gain:0.750000" }));
        AAX_CString text;
        EXPECT_TRUE (p->getValueString (&text));
        // One decimal rounds 0.75 up to 0.8, which shows that the new display is in use.
        EXPECT_EQ (text, "0.8");

        host.clearCalls();
        p->touch();
        p->release();
        EXPECT_EQ (automationCalls(), (std::vector<std::string> { "7:Gain", "8:Gain" }));
        // Emptied before the block ends, so that the record then holds just what the destruction
        // sends.
        host.clearCalls();
    }

    // Deleting the parameter unregisters it.
    EXPECT_EQ (automationCalls(), (std::vector<std::string> { "4:Gain" }));
}

TEST_F (ParameterTest, ChangingTheDelegateMovesTheRegistration)
{
    auto& context = host.makeContext();
    AAX_VAutomationDelegate first (context.asUnknown());
    AAX_VAutomationDelegate second (context.asUnknown());
    auto p = make ("Pan");
    p->setAutomationDelegate (&first);
    p->setAutomationDelegate (&second);
    p->setAutomationDelegate (nullptr);
    // Each change unregisters from the old delegate before registering with the new one. Both
    // delegates wrap the same host context, so their calls land in one list.
    EXPECT_EQ (automationCalls(), (std::vector<std::string> { "3:Pan", "4:Pan", "3:Pan", "4:Pan" }));

    // Without a delegate a local set applies at once, even an unchanged value.
    p->setValueWithFloat (0.5f);
    EXPECT_EQ (p->getValue(), 0.5f);
    // The count has not grown, so the local set sent nothing to the host.
    EXPECT_EQ (automationCalls().size(), 4u);
}

TEST_F (ParameterTest, TaperChangeKeepsEitherTheRealOrTheNormalizedValue)
{
    auto p = make ("Cut", 0.5f);
    AAX_CLinearTaperDelegate<float, 0> wide (0.0f, 10.0f);

    // Keeping the real value 0.5 on a range of 0 to 10 moves the position to 0.5 / 10 = 0.05.
    p->setTaperDelegate (wide, true);
    EXPECT_EQ (p->getValue(), 0.5f);
    EXPECT_DOUBLE_EQ (p->getNormalizedValue(), 0.05);

    auto q = make ("Res", 0.5f);
    // Keeping the position 0.5 instead moves the real value to 0.5 * 10 = 5.
    q->setTaperDelegate (wide, false);
    EXPECT_EQ (q->getValue(), 5.0f);
    EXPECT_DOUBLE_EQ (q->getNormalizedValue(), 0.5);
}

TEST_F (ParameterTest, ValuesAsTypesAndTexts)
{
    auto p = make();

    float f = 0;
    EXPECT_TRUE (p->getValueAsFloat (&f));
    EXPECT_FLOAT_EQ (f, 0.3f);
    bool b = false;
    int32_t i = 7;
    double d = 7;
    // A float parameter refuses to be read or set as another number type. The 7s put in beforehand
    // show that a refused read leaves the output as it was.
    EXPECT_FALSE (p->getValueAsBool (&b));
    EXPECT_FALSE (p->getValueAsInt32 (&i));
    EXPECT_FALSE (p->getValueAsDouble (&d));
    EXPECT_EQ (i, 7);
    EXPECT_EQ (d, 7);
    EXPECT_FALSE (p->setValueWithBool (true));
    EXPECT_FALSE (p->setValueWithInt32 (1));
    EXPECT_FALSE (p->setValueWithDouble (1.0));
    EXPECT_FALSE (p->getNormalizedValueFromInt32 (1, &d));
    EXPECT_FALSE (p->getDoubleFromNormalizedValue (0.5, &d));
    EXPECT_FLOAT_EQ (p->getValue(), 0.3f);

    EXPECT_FALSE (p->getValueAsString (nullptr));
    AAX_CString text ("old");
    EXPECT_TRUE (p->getValueAsString (&text));
    EXPECT_EQ (text, "0.300");
    // The limit of 3 characters cuts "0.300" to "0.3".
    EXPECT_TRUE (p->getValueString (3, &text));
    EXPECT_EQ (text, "0.3");

    EXPECT_TRUE (p->setValueWithString (AAX_CString ("0.25")));
    EXPECT_EQ (p->getValue(), 0.25f);
    // Text that is not a number is refused, and the value set before it stays.
    EXPECT_FALSE (p->setValueFromString (AAX_CString ("loud")));
    EXPECT_EQ (p->getValue(), 0.25f);

    // -1 lies outside the normalized range, so it tells a written result from an untouched one.
    d = -1;
    EXPECT_TRUE (p->getNormalizedValueFromString (AAX_CString ("0.75"), &d));
    EXPECT_EQ (d, 0.75);
    d = -1;
    EXPECT_FALSE (p->getNormalizedValueFromString (AAX_CString ("x"), &d));
    EXPECT_EQ (d, -1);
    // 2.0 lies above the taper's range and is held to its upper limit, 1.0.
    EXPECT_TRUE (p->getNormalizedValueFromFloat (2.0f, &d));
    EXPECT_EQ (d, 1.0);
    EXPECT_TRUE (p->getFloatFromNormalizedValue (0.5, &f));
    EXPECT_EQ (f, 0.5f);

    EXPECT_TRUE (p->getStringFromNormalizedValue (0.5, 3, text));
    EXPECT_EQ (text, "0.5");
    EXPECT_TRUE (p->getStringFromNormalizedValue (0.125, text));
    EXPECT_EQ (text, "0.125");

    std::unique_ptr<AAX_IParameterValue> value (p->cloneValue());
    EXPECT_TRUE (value->getValueAsFloat (&f));
    EXPECT_EQ (f, 0.25f);
    // The clone gives its float but no text, unlike the parameter itself.
    EXPECT_FALSE (value->getValueAsString (&text));
}
