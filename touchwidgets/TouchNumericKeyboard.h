#pragma once

#include "touch/HWFocus.h"
#include "touchwidgets/TouchKeyboard.h"

#include <memory>
#include <vector>

// The keypad of the large numeric editor: digits, delete, double, halve, negate, "APPLY" and
// "DO IT". Every key click becomes a signal; the owner decides what it does and whether
// "APPLY" and "-/+" are usable. Hardware digit, sign and enter keys reach it while it holds the
// hardware focus, which only its owner gives it.
class TouchNumericKeyboard : public TouchKeyboard, public HWFocusable
{
public:
    class AlphaNumericButtonBase : public TouchKeyboard::BasicButtonBase
    {
    public:
        explicit AlphaNumericButtonBase (const juce::String& name);
        void enablementChanged() override;
        void paint (juce::Graphics&) override;
        void click() override;
    };

    class AlphaNumericButton : public AlphaNumericButtonBase
    {
    public:
        using AlphaNumericButtonBase::AlphaNumericButtonBase;
        void paint (juce::Graphics&) override;
    };

    class ImageButton : public AlphaNumericButtonBase
    {
    public:
        ImageButton (const juce::String& name, const juce::Image& image);
        void paint (juce::Graphics&) override;
        juce::Image image;
    };

    class ApplyButton : public AlphaNumericButtonBase
    {
    public:
        using AlphaNumericButtonBase::AlphaNumericButtonBase;
        void paint (juce::Graphics&) override;
    };

    class DoItButton : public AlphaNumericButtonBase
    {
    public:
        using AlphaNumericButtonBase::AlphaNumericButtonBase;
        void paint (juce::Graphics&) override;
    };

    // Key positions in build order.
    enum KeyIndex
    {
        backKey = 10,
        timesTwoKey,
        divideByTwoKey,
        invertSignKey,
        applyKey,
        doItKey,
        numKeys
    };

    TouchNumericKeyboard();
    ~TouchNumericKeyboard() override;

    void handleHWKey (int key) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    AlphaNumericButtonBase* getKey (int index) const { return keys[(size_t) index].get(); }
    TouchTarget* getTarget (int index) const { return targets[(size_t) index].get(); }

    Signal<> multiplyByTwoPressed;
    Signal<> divideByTwoPressed;
    Signal<> invertSignPressed;
    Property<bool> applyEnabled { false };
    Property<bool> signEnabled { false };

private:
    std::vector<std::unique_ptr<TouchTarget>> targets;
    std::vector<std::unique_ptr<AlphaNumericButtonBase>> keys;
};
