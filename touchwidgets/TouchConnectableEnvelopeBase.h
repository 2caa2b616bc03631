#pragma once

#include "datamodel/ElementHandle.h"
#include "touch/ConnectableComponent.h"
#include "touch/DefinitionRecords.h"
#include "touchwidgets/EnvelopeParameterValues.h"

#include <array>

class TouchEnvelope;

// Keeps an envelope's value block and the elements named by its record in step: the elements'
// values flow into the block whenever one of them changes, and an edited entry is written back
// to its element without the element's own notification coming back around.
class TouchConnectableEnvelopeBase : public ElementListener
{
public:
    using DataModelElementAccessor = ElementHandle;
    static constexpr int numEntries = EnvelopeParameterValues::numEntries;

    TouchConnectableEnvelopeBase (const EnvelopeCommonData& data, ComponentHandles& handles);
    ~TouchConnectableEnvelopeBase() override;

    // The record's handle names in entry order, and whether the record's type binds each.
    static std::array<juce::String, numEntries> getHandleNameFields (const EnvelopeCommonData&);
    static bool isEntryBound (int entry, DefinitionNames::EnvelopeType);

    // Reads every element into the block (invalid elements read 0, the switch false).
    void updateValuesFromElements();
    // Writes one entry to its element, unless the block is being written from the elements.
    void setElementValue (const Property<float>& entry, DataModelElementAccessor& handle);

    void valueChanged (Element) override;
    void rangeChanged (Element) override;

    // Copies the record's colours, sizes and handle looks onto the envelope.
    static void applyEnvelopeAppearance (TouchEnvelope&, const EnvelopeCommonData&);

    std::array<DataModelElementAccessor, numEntries> elementHandles;
    EnvelopeParameterValues values;
    bool updating = false;
};
