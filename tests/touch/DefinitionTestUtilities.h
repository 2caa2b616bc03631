/*
 * Turns short JSON texts into definition records through the same archive type and reading
 * functions that the definitions use, and turns failures into text a test can compare. Each reader
 * builds a fresh archive over its own stream, so no state passes from one read to the next.
 */
#pragma once

#include "touch/DefinitionReading.h"
#include "touch/DefinitionRecords.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace DefinitionTest
{
// JSON written with single quotes for brevity.
inline std::string json (std::string text)
{
    // Replaces each single quote, so a text cannot contain an apostrophe inside a value.
    for (auto& c : text)
        if (c == '\'')
            c = '"';
    return text;
}

// Runs `read` on an archive standing in the root object of the text.
template <typename Read>
void withArchive (const std::string& text, Read&& read)
{
    // The archive reads from this stream, so the stream is declared first and outlives it.
    // Malformed JSON throws from the archive's constructor, before `read` runs.
    std::istringstream stream (json (text));
    cereal::JSONInputArchive ar (stream);
    read (ar);
}

template <typename Record>
Record readRecord (const std::string& text)
{
    Record record;
    withArchive (text, [&] (auto& ar) { record.load (ar); });
    return record;
}

// Reads a component's "componentData" object ({"version", "name", "type", "data"}).
inline ComponentDataVariant readData (const std::string& type, const std::string& data)
{
    ComponentDataVariant result;
    // `data` is pasted in as raw JSON, so an object needs its own braces, as in "{'a': 1}"; `type`
    // gets its quotes here.
    withArchive ("{'componentData': {'version': 1, 'name': 'W', 'type': '" + type + "', 'data': " + data + "}}",
                 [&] (auto& ar)
                 {
                     DefinitionReading::readObject (ar, "componentData",
                                                    [&]
                                                    {
                                                        DefinitionReading::readVersionExactly (ar, 1);
                                                        result = readComponentData (ar, DefinitionReading::readString (ar, "name"),
                                                                                    DefinitionReading::readString (ar, "type"));
                                                    });
                 });
    return result;
}

// Exceptions not derived from std::exception pass through to the caller.
inline std::string failureText (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no failure)";
}

inline bool isMissingKey (const std::string& text, const std::string& key)
{
    // Matches the wording of cereal's missing-name error. The parentheses make the key match
    // whole: "name" is not found in "(handleName) not found".
    return text.find ("(" + key + ") not found") != std::string::npos;
}
} // namespace DefinitionTest
