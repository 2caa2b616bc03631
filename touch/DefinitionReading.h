#pragma once

#include "touch/DefinitionNames.h"

#include <juce_graphics/juce_graphics.h>

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <vector>

// The value encodings of definition files, and reading them by key from the JSON archive.
// Every failure throws (a missing key, a value of the wrong kind, a version out of range) and
// nothing is caught here: the caller discards the whole file.
namespace DefinitionReading
{
using Archive = cereal::JSONInputArchive;

// Hexadecimal digits shifted in four bits at a time, other characters skipped, the last eight
// digits kept, read as 0xAARRGGBB (so six digits give a transparent colour).
juce::Colour parseColour (const juce::String& text);

// Four numbers x, y, width, height cut at each single comma, semicolon, blank, tab, CR or LF;
// leading white space of the text is skipped; missing or empty tokens read 0.
juce::Rectangle<float> parseRectangle (const juce::String& text);
juce::Rectangle<int> parseIntRectangle (const juce::String& text);

// Justification words OR-ed together; unknown words add nothing.
int parseJustification (const juce::String& text);

// Face index of a font style name; unknown names give the regular face.
int parseFontStyle (const juce::String& text);

//==============================================================================
[[noreturn]] void throwUnsupportedVersion();

uint32_t readUnsigned (Archive&, const char* key);
int32_t readInt (Archive&, const char* key);
float readFloat (Archive&, const char* key);
bool readBool (Archive&, const char* key);
juce::String readString (Archive&, const char* key);
juce::Colour readColour (Archive&, const char* key);

// Reads "version" and checks it against the reader's rule.
uint32_t readVersionExactly (Archive&, uint32_t required);
uint32_t readVersionAtMost (Archive&, uint32_t highest);

template <typename E>
E readEnum (Archive& ar, const char* key)
{
    return DefinitionNames::fromName<E> (readString (ar, key));
}

// Enters the object under `key`, runs `body` and leaves it.
template <typename Body>
void readObject (Archive& ar, const char* key, Body&& body)
{
    ar.setNextName (key);
    ar.startNode();
    body();
    ar.finishNode();
}

// Enters the array under `key` and calls `element` once per element, in order. An element
// that is an object must be entered by `element` itself (see readObjectArray).
template <typename Element>
void readArray (Archive& ar, const char* key, Element&& element)
{
    ar.setNextName (key);
    ar.startNode();
    cereal::size_type size = 0;
    ar.loadSize (size);
    for (cereal::size_type i = 0; i < size; ++i)
        element();
    ar.finishNode();
}

// An array of objects under `key`: `element` runs inside each object in turn.
template <typename Element>
void readObjectArray (Archive& ar, const char* key, Element&& element)
{
    readArray (ar, key,
               [&]
               {
                   ar.startNode();
                   element();
                   ar.finishNode();
               });
}

// An array of records under `key`, each read by its own load() and appended to `records`.
template <typename Record>
void appendRecords (Archive& ar, const char* key, std::vector<Record>& records)
{
    readObjectArray (ar, key,
                     [&]
                     {
                         Record record;
                         record.load (ar);
                         records.push_back (std::move (record));
                     });
}

juce::String readStringElement (Archive&);
juce::StringArray readStringArray (Archive&, const char* key);
} // namespace DefinitionReading
