#include "datamodel/ElementTestSupport.h"

#include "datamodel/ElementHandle.h"

#include <gtest/gtest.h>

namespace
{
// Counts the parsing calls the handle makes.
class ParsingElement : public TestElement
{
public:
    double getValueForText (juce::String t) override
    {
        ++parses;
        return t.getDoubleValue();
    }
    bool hasValueForText() override { return parse; }
    bool isSettable() override { return settable; }
    bool isNameSettable() override { return nameSettable; }
    void setName (juce::String n) override { name = n; }
    int parses = 0;
    bool parse = true, settable = true, nameSettable = true;
};
} // namespace

TEST (ElementHandle, EmptyElementGivesFallbacksAndRegistersNothing)
{
    RecordingListener l;
    ElementHandle h (nullptr, &l);
    EXPECT_EQ (h.getElement(), nullptr);
    EXPECT_FALSE (h.isValid());
    EXPECT_FALSE (h.isSettable());
    EXPECT_FALSE (h.isNameSettable());
    EXPECT_EQ (h.getValueRange(), juce::Range<double>());
    EXPECT_EQ (h.getDisplayRange(), juce::Range<double>());
    EXPECT_EQ (h.getIncrement (true), 1.0);
    EXPECT_EQ (h.getDefaultValue(), 0.0);
    EXPECT_EQ (h.getValue(), 0.0);
    EXPECT_TRUE (h.getText().isEmpty());
    EXPECT_TRUE (h.getName().isEmpty());
    EXPECT_EQ (h.getValueForText ("3"), 0.0);
    EXPECT_EQ (h.getNumericInputDisplayData(), nullptr);
    h.setValue (1.0);
    h.setGestureInProgress (true);
    h.setName ("x");
}

TEST (ElementHandle, InvalidElementGivesFallbacksWhileGatesStillAsk)
{
    auto e = std::make_shared<ParsingElement>();
    e->range = { 2.0, 3.0 };
    e->value = 2.5;
    e->valid = false;
    ElementHandle h (e, nullptr);
    EXPECT_EQ (h.getValue(), 0.0);
    EXPECT_EQ (h.getValueRange(), juce::Range<double>());
    EXPECT_EQ (h.getIncrement (false), 1.0);
    EXPECT_TRUE (h.getName().isEmpty());
    EXPECT_TRUE (h.isSettable()) << "isSettable asks the element itself";
    EXPECT_TRUE (h.isNameSettable());
    EXPECT_EQ (h.getValueForText ("4"), 0.0);
    EXPECT_EQ (e->parses, 0);

    e->valid = true;
    EXPECT_EQ (h.getValue(), 2.5);
    EXPECT_EQ (h.getValueForText ("4"), 4.0);
    h.setName ("renamed");
    EXPECT_EQ (e->name, "renamed");
}

TEST (ElementHandle, WritesReachOnlySettableElementsAndParsingOnlyParsers)
{
    auto e = std::make_shared<ParsingElement>();
    ElementHandle h (e, nullptr);
    e->settable = false;
    h.setValue (0.7);
    h.setGestureInProgress (true);
    EXPECT_EQ (e->setValueCalls, 0);
    EXPECT_FALSE (e->gesture);

    e->parse = false;
    EXPECT_EQ (h.getValueForText ("0.5"), 0.0);
    EXPECT_EQ (e->parses, 0);

    e->settable = true;
    h.setValue (0.7);
    EXPECT_EQ (e->value, 0.7);
}

TEST (ElementHandle, RegistrationLastsAsLongAsTheHandleAndSurvivesEitherDyingFirst)
{
    auto e = std::make_shared<TestElement>();
    RecordingListener l;
    {
        ElementHandle h (e, &l);
        EXPECT_TRUE (e->hasListeners.get());
        e->setValue (0.5);
        EXPECT_EQ (l.calls.size(), 1u);

        ElementHandle moved (std::move (h));
        EXPECT_EQ (h.getElement(), nullptr);
        EXPECT_TRUE (e->hasListeners.get());
    }
    EXPECT_FALSE (e->hasListeners.get()) << "destroying the handle unregisters its listener";

    auto dying = std::make_unique<RecordingListener>();
    auto h2 = std::make_unique<ElementHandle> (e, dying.get());
    dying.reset();
    EXPECT_FALSE (e->hasListeners.get());
    RecordingListener other;
    e->addListener (&other);
    h2.reset(); // must not remove anybody else's registration
    EXPECT_TRUE (e->hasListeners.get());
}
