#pragma once

#include "touch/HWFocus.h"
#include "touchwidgets/TouchKeyboard.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The letter keyboard of the rename overlay: four pages of character keys (lower case,
// capitals, two of symbols), shift, alt, space, delete and "DO IT". An owner may restrict the
// characters: keys of other characters are disabled and pages without any are switched off.
class TouchAlphaNumericKeyboard : public TouchKeyboard, public HWFocusable
{
public:
    enum class KeycapPages : std::int64_t
    {
        Lower = 0,
        Upper = 1,
        Symbols = 2,
        MoreSymbols = 3
    };

    enum class ShiftState : std::uint8_t
    {
        Off = 0,
        Once = 1,
        Locked = 2
    };

    struct KeycapLabel
    {
        juce::String text;
        bool enabled = true;
    };

    using Labels = std::unordered_map<KeycapPages, KeycapLabel>;

    // What the alt and shift keys paint from.
    struct PageState
    {
        Property<KeycapPages, LockingPolicies::RecursiveMutexLocking> currentPage { KeycapPages::Lower };
        ShiftState shiftState = ShiftState::Off;
        std::map<KeycapPages, bool> pageEnabled;

        bool isEnabled (KeycapPages p) const
        {
            auto found = pageEnabled.find (p);
            return found == pageEnabled.end() || found->second;
        }
    };

    class Keycap : public TouchKeyboard::BasicButtonBase
    {
    public:
        void paint (juce::Graphics&) override;
        virtual void pageChanged (KeycapPages);
    };

    class AlphaNumericKeycap : public Keycap
    {
    public:
        AlphaNumericKeycap (Labels labels, const Property<KeycapPages, LockingPolicies::RecursiveMutexLocking>* page);
        bool isDown() override;
        void click() override;
        void pageChanged (KeycapPages) override;
        void paint (juce::Graphics&) override;

        const KeycapLabel* labelOn (KeycapPages) const;
        bool hasLabelOn (KeycapPages p) const { return labelOn (p) != nullptr; }

        Labels labels;

    private:
        const Property<KeycapPages, LockingPolicies::RecursiveMutexLocking>* page;
    };

    class ShiftKeycap : public Keycap
    {
    public:
        explicit ShiftKeycap (const PageState* s) : state (s) {}
        void paint (juce::Graphics&) override;

    private:
        const PageState* state;
    };

    class AltKeycap : public Keycap
    {
    public:
        explicit AltKeycap (const PageState* s) : state (s) {}
        void paint (juce::Graphics&) override;

    private:
        const PageState* state;
    };

    class SpaceKeycap : public Keycap
    {
    public:
        void paint (juce::Graphics&) override;
        void click() override { clicked.emit (juce::String (" ")); }
    };

    class ImageKeycap : public Keycap
    {
    public:
        explicit ImageKeycap (const juce::Image& i) : image (i) {}
        void paint (juce::Graphics&) override;
        juce::Image image;
    };

    class DoItKeycap : public Keycap
    {
    public:
        void paint (juce::Graphics&) override;
    };

    TouchAlphaNumericKeyboard();
    ~TouchAlphaNumericKeyboard() override;

    // Only keys of these characters stay usable; an empty string allows everything.
    void setAllowedCharacters (const juce::String& allowed);

    void setShift (ShiftState);

    void paint (juce::Graphics&) override;
    void resized() override;

    KeycapPages getCurrentPage() const { return state.currentPage.get(); }
    ShiftState getShiftState() const { return state.shiftState; }
    bool isPageEnabled (KeycapPages p) const { return state.isEnabled (p); }

    // The keys, for owners and tests that place or inspect them.
    AlphaNumericKeycap* getKeycap (size_t index) const { return keycaps[index].first.get(); }
    size_t getNumKeycaps() const { return keycaps.size(); }
    Keycap* getShiftKey() const { return shiftKey.get(); }
    Keycap* getAltKey() const { return altKey.get(); }
    Keycap* getSpaceKey() const { return spaceKey.get(); }
    Keycap* getDeleteKey() const { return deleteKey.get(); }
    Keycap* getDoItKey() const { return doItKey.get(); }

    // Steady-clock nanoseconds; replaceable so that double taps can be timed without waiting.
    std::function<std::int64_t()> clock;

    // The 29 character keys, page by page.
    static const std::vector<Labels>& getKeycapTable();

private:
    void characterClicked (const juce::String& text);
    void shiftClicked();
    void altClicked();
    void pageChanged (KeycapPages);

    PageState state;
    std::vector<std::pair<std::unique_ptr<AlphaNumericKeycap>, std::unique_ptr<TouchTarget>>> keycaps;
    std::unique_ptr<TouchTarget> altTarget, shiftTarget, spaceTarget, deleteTarget, doItTarget;
    std::unique_ptr<AltKeycap> altKey;
    std::unique_ptr<ShiftKeycap> shiftKey;
    std::unique_ptr<SpaceKeycap> spaceKey;
    std::unique_ptr<ImageKeycap> deleteKey;
    std::unique_ptr<DoItKeycap> doItKey;
    std::int64_t lastShiftTap = 0;
};
