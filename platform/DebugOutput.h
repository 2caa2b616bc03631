#pragma once

namespace platform
{
// Receives one line of debugger output (the text already carries its line break).
using DebugOutputSink = void (*) (const char* text);

// Where debugger output goes. There is no debugger channel here, so output is dropped until a
// sink is installed; pass nullptr to go silent again. Safe to call from any thread.
void setDebugOutputSink (DebugOutputSink sink) noexcept;
DebugOutputSink getDebugOutputSink() noexcept;

// A ready-made sink that writes the text to the standard error stream.
void standardErrorDebugOutput (const char* text) noexcept;

// The debugger-output call: hands the text to the installed sink, or drops it.
void outputDebugString (const char* text) noexcept;
} // namespace platform
