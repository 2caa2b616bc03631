#pragma once

#include "datamodel/DelegatingElement.h"
#include "datamodel/NumericDataModel.h"
#include "datamodel/SimplePropertyBasedElement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <unordered_map>
#include <vector>

// A tab and its sub-page: the editor's current one, and the key of a page file's tabs (its function
// key and sub-key); {-1, -1} is no tab. Ordered as unsigned numbers, so the default and every
// other negative index sort after all real keys.
struct TabIndex
{
    int32_t tab = -1;
    int32_t subTab = -1;

    bool operator<(const TabIndex& o) const noexcept
    {
        if (tab != o.tab)
            return (uint32_t) tab < (uint32_t) o.tab;
        return (uint32_t) subTab < (uint32_t) o.subTab;
    }

    bool operator== (const TabIndex& o) const noexcept { return tab == o.tab && subTab == o.subTab; }
    bool operator!= (const TabIndex& o) const noexcept { return ! (*this == o); }
};

// One slot of the program-edit grid: up to 32 tabs of up to 8 sub-pages of 16 slots.
struct ParameterIndex
{
    static constexpr uint32_t numTabs = 32, numSubTabs = 8, numSlots = 16;
    static constexpr uint32_t invalidSlot = 2147483647u;

    ParameterIndex() = default;
    ParameterIndex (uint32_t t, uint32_t s, uint32_t sl) : tab (t), subTab (s), slot (sl < numSlots ? sl : invalidSlot) {}

    bool isValid() const { return tab < numTabs && subTab < numSubTabs && slot < numSlots; }
    bool operator== (const ParameterIndex& o) const { return tab == o.tab && subTab == o.subTab && slot == o.slot; }
    bool operator<(const ParameterIndex& o) const
    {
        return tab != o.tab ? tab < o.tab : (subTab != o.subTab ? subTab < o.subTab : slot < o.slot);
    }

    uint32_t tab = 0, subTab = 0, slot = invalidSlot;
};

// Automation parameter numbers: 4096 to 8191 stand for plug-in parameters 0 to 4095.
enum AutomationParameter : int
{
    firstAutomationParameter = 4096,
    lastAutomationParameter = 8191,
    noAutomationParameter = 2147483647
};

namespace std
{
template <>
struct hash<TabIndex>
{
    size_t operator() (const TabIndex& t) const noexcept { return (size_t) (uint32_t) t.tab * 31u + (size_t) (uint32_t) t.subTab; }
};

template <>
struct hash<ParameterIndex>
{
    size_t operator() (const ParameterIndex& p) const noexcept { return ((size_t) p.tab * 31u + p.subTab) * 31u + p.slot; }
};
} // namespace std

class ProgramEditParameterMap;

class ProgramEditParameterMapListener : public Trackable
{
public:
    virtual ~ProgramEditParameterMapListener() = default;
    virtual void parameterMappingChanged (ProgramEditParameterMap*, ParameterIndex slot, int parameter) = 0;
    // An empty name withdraws the parameter.
    virtual void parameterNameChanged (ProgramEditParameterMap*, int parameter, juce::String name) = 0;
};

// Which automation parameter each slot of the program-edit grid shows, the display names of
// the parameters that may be assigned, and the names of sub-pages.
class ProgramEditParameterMap
{
public:
    Notifier<ProgramEditParameterMapListener, LockingPolicies::SpinLockLocking> listeners;

    int getParameterAt (ParameterIndex slot) const;
    void setParameterAt (ParameterIndex slot, int parameter);
    int getNumSubPages (int tab);
    juce::String getSubPageName (TabIndex t) const;
    void setSubPageName (TabIndex t, const juce::String& name);
    // Stores the display name and tells the listeners.
    void setParameterName (int parameter, const juce::String& name);

    std::map<int, juce::String> parameterNames;

private:
    std::map<ParameterIndex, int> assignments;
    std::unordered_map<TabIndex, juce::String> subPageNames;
    std::array<uint32_t, ParameterIndex::numTabs> subPageCounts {};
};

// For each slot, an element that stands for the parameter assigned there.
class ParameterIndexDataModel : public SimpleDataModel<ParameterIndex>, public ProgramEditParameterMapListener
{
public:
    explicit ParameterIndexDataModel (NumericDataModel<AutomationParameter>* supplier);
    ~ParameterIndexDataModel() override;

    Property<ProgramEditParameterMap*> parameterMap { nullptr };

    void parameterMappingChanged (ProgramEditParameterMap*, ParameterIndex slot, int parameter) override;
    void parameterNameChanged (ProgramEditParameterMap*, int, juce::String) override {}

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const ParameterIndex& slot) override;

private:
    void mapChanged (ProgramEditParameterMap* oldMap, ProgramEditParameterMap* newMap);
    std::shared_ptr<NumericDataModelElement> targetOf (ParameterIndex slot);

    NumericDataModel<AutomationParameter>* const supplier;
};

// Rules for renaming a slot's parameter: at most 32 characters of a fixed set.
class ParameterMapNameSetterData : public ElementInterface::NameSetterDataInterface
{
public:
    ParameterMapNameSetterData();
    juce::String getAllowedCharacters() override;
    bool allowsEmptyName() override { return false; }
    bool trimsWhitespace() override { return true; }
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& text) override;

private:
    juce::TextEditor::LengthAndCharacterRestriction restriction;
};

// For each slot, an element whose value chooses the parameter the slot holds.
class ParameterMapSetterDataModel : public SimpleDataModel<ParameterIndex>, public ProgramEditParameterMapListener
{
public:
    class RenameHandler
    {
    public:
        virtual ~RenameHandler() = default;
        virtual void renameSlot (void* context, ParameterIndex slot, juce::String name) = 0;
    };

    struct Choice
    {
        juce::String name;
        int parameter;
        bool operator== (const Choice& o) const { return name == o.name && parameter == o.parameter; }
    };

    class Element : public SimpleBaseNumericDataModelElement
    {
    public:
        Element (ParameterMapSetterDataModel& m, ParameterIndex s) : model (m), slot (s) {}

        juce::Range<double> getValueRange() override;
        double getDefaultValue() override { return 0.0; }
        juce::String getTextForValue (double value) override;
        juce::String getName() override;
        double getValue() override;
        void setValue (double value) override;
        void setGestureInProgress (bool) override {}
        bool isValid() override { return ! model.choices.empty(); }
        bool isSettable() override { return model.parameterMap.get() != nullptr; }
        bool hasTextForValue() override { return ! model.choices.empty(); }
        bool isNameSettable() override;
        std::shared_ptr<NameSetterDataInterface> getNameSetterData() override { return model.nameSetterData; }
        void setName (juce::String name) override;

    private:
        size_t choiceOf (double value) const;
        ParameterMapSetterDataModel& model;
        const ParameterIndex slot;
    };

    explicit ParameterMapSetterDataModel (RenameHandler* handler = nullptr);
    ~ParameterMapSetterDataModel() override;

    Property<ProgramEditParameterMap*> parameterMap { nullptr };
    Property<void*> renameContext { nullptr };

    const std::vector<Choice>& getChoices() const noexcept { return choices; }

    void parameterMappingChanged (ProgramEditParameterMap*, ParameterIndex slot, int parameter) override;
    void parameterNameChanged (ProgramEditParameterMap*, int parameter, juce::String name) override;

    // "Cutoff (Filter)" gives "Cutoff" and "Filter"; without a parenthesis both are the text.
    static std::pair<juce::String, juce::String> splitNameAndDetail (const juce::String& text);
    // Choice positions 1 to 127 read as controller numbers: "CC 5 (Cutoff)".
    static juce::String choiceText (size_t position, const juce::String& name);

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const ParameterIndex& slot) override;

private:
    void mapChanged (ProgramEditParameterMap* oldMap, ProgramEditParameterMap* newMap);
    void rebuildChoices();
    void tellAll (bool countChanged, bool nameFirst);

    RenameHandler* const renameHandler;
    std::shared_ptr<ParameterMapNameSetterData> nameSetterData;
    std::vector<Choice> choices;
};

// The sub-pages of a program-edit tab as a list element; key -1 follows the current tab.
class ProgramEditPageElement : public FixedDelegatingElement, public ProgramEditParameterMapListener
{
public:
    explicit ProgramEditPageElement (int key);
    ~ProgramEditPageElement() override;

    Property<TabIndex> tabIndex;
    Property<ProgramEditParameterMap*> parameterMap { nullptr };

    void parameterMappingChanged (ProgramEditParameterMap*, ParameterIndex, int) override { refreshSubPageNames(); }
    void parameterNameChanged (ProgramEditParameterMap*, int, juce::String) override {}

    // Receiver of the bindings made to this element's properties.
    Trackable* bindingOwner() noexcept { return connectionOwner(); }

private:
    ProgramEditPageElement (std::shared_ptr<SimplePropertyBasedElement> list, int key);

    void tabChanged (const TabIndex& t);
    void selectedIndexChanged (juce::uint64 v);
    void mapChanged (ProgramEditParameterMap* oldMap, ProgramEditParameterMap* newMap);
    void refreshSubPageNames();

    SimplePropertyBasedElement* list;
    const int key;
};

class ProgramEditPageDataModel : public SimpleDataModel<unsigned int>
{
public:
    static constexpr unsigned int currentTabKey = 4294967295u;

    ProgramEditPageDataModel();

    Property<TabIndex> tabIndex;
    Property<ProgramEditParameterMap*> parameterMap { nullptr };

protected:
    std::shared_ptr<NumericDataModelElement> createElement (const unsigned int& key) override;
};
