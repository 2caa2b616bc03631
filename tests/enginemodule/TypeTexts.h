#pragma once

// A parameter type's texts as strings, read through buffers that start out dirty so that a
// type which writes nothing shows up.

#include "enginemodule/ParameterType.h"

#include <string>

namespace typetexts
{
inline std::string valueText (const Zel::Y7M::kzParameterType& type, float normalised)
{
    char text[256] = "garbage";
    type.formatValue (text, sizeof (text), normalised);
    return text;
}

inline std::string unitText (const Zel::Y7M::kzParameterType& type, float normalised)
{
    char text[256] = "garbage";
    type.formatUnit (text, sizeof (text), normalised);
    return text;
}

inline std::string fullText (const Zel::Y7M::kzParameterType& type, float normalised)
{
    char text[256] = "garbage";
    type.formatValueWithUnit (text, sizeof (text), normalised);
    return text;
}
} // namespace typetexts
