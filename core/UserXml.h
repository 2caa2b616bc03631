#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// XML documents from files a user can edit or replace (presets, legacy panel files). JUCE's
// parser recurses once per element level, steps over the end of its buffer after a cut-short
// UTF-8 sequence or a cut-short "&#x" reference, and asserts on illegal names, so every document
// is bounded and checked here before the parser sees it. Never on the audio thread.
namespace UserXml
{
// Far above any preset or panel file, far below what would exhaust memory once parsed.
constexpr std::size_t maxFileBytes = 8 * 1024 * 1024;
// Real documents are a few levels deep; the parser's recursion stays well inside any thread's stack.
constexpr int maxNesting = 256;

struct Result
{
    std::unique_ptr<juce::XmlElement> document; // null when refused
    juce::String error;                         // why it was refused, a short phrase ("not XML")
};

// Reads and parses a file: only a regular file of at most maxBytes is opened.
Result readFile (const juce::File& file, std::size_t maxBytes = maxFileBytes);

// Parses a document held in memory as it would be stored in a file: UTF-8 (with or without its
// byte-order mark) or UTF-16 with a byte-order mark.
Result parse (const void* data, std::size_t size, std::size_t maxBytes = maxFileBytes);

// The checks on decoded text alone: empty when the parser may be given it, else what is wrong.
juce::String checkText (const juce::String& text);
} // namespace UserXml
