#pragma once

#include "datamodel/IndexAccessors.h"
#include "touch/ConnectableComponent.h"
#include "touch/ExtendedComboBox.h"

class PreloadedAssets;

// The "GuiComboBox" page widget: the positions of a stepped element as items of a combo box; a
// choice writes the position back in one gesture.
class ConnectableComboBox : public ConnectableComponent, public ElementListener, public juce::ComboBox::Listener
{
public:
    using Data = ConnectableComboBoxData;

    ConnectableComboBox (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableComboBox() override;

    void resized() override;
    void valueChanged (Element) override { selectCurrent(); }
    void rangeChanged (Element) override { rebuildItems(); }
    void textChanged (Element) override { rebuildItems(); }
    void comboBoxChanged (juce::ComboBox*) override;

    ExtendedComboBox& getComboBox() noexcept { return *comboBox; }

private:
    void rebuildItems();
    void selectCurrent();
    bool listsTexts();

    DataModelElementIndexAccessor accessor;
    std::unique_ptr<ExtendedComboBox> comboBox;
};

// The "Decorator" page widget: a passive ornament; "Down Arrow" is its only kind.
class ConnectableDecorator : public ConnectableComponent
{
public:
    using Data = ConnectableDecoratorData;

    ConnectableDecorator (const BoundsData&, const Data&, PreloadedAssets&, ComponentHandles&);
    ~ConnectableDecorator() override;

    void resized() override;

    juce::Component* getDecoration() noexcept { return decoration.get(); }

private:
    std::unique_ptr<juce::Component> decoration;
    DefinitionNames::DecoratorType decorationType;
};
