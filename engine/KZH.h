#pragma once

// The engine interface base shared by the engine and its elements. The engine answers content
// unload requests; an element's answer does nothing.
class KZH
{
public:
    virtual ~KZH() = default;
    virtual void requestContentUnload (int packedItemId) = 0;
};
