/*
 * Overrides an environment variable on construction and undoes that on destruction, so scopes over
 * the same variable must end in reverse order.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace testsupport
{
// An environment variable set for the scope and put back afterwards.
class ScopedVariable
{
public:
    ScopedVariable (const char* nameIn, const juce::String& value) : name (nameIn)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        else
            hadNone = true;
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (hadNone)
            ::unsetenv (name);
        else
            ::setenv (name, previous.c_str(), 1);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    // Not a copy: the caller's string must outlive this object, whose destructor reads it.
    const char* name;
    std::string previous;
    // Tells an unset variable from an empty one, which `previous` alone cannot.
    bool hadNone = false;
};
} // namespace testsupport
