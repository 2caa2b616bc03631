/*
 * Defines the image getters by passing each picture's embedded bytes and byte count to
 * ImageStore::fromMemory, with one macro generating both the data declarations and the getter.
 */
#include "touchwidgets/TouchWidgetImages.h"

#include "touch/ImageStore.h"

#include <cstddef>

// Use at global scope, since it opens EmbeddedData itself. The qualified getter name compiles only
// if the header already declares it, while a missing data symbol shows up only at link time.
#define TOUCHWIDGET_IMAGE(name)                                                                     \
    namespace EmbeddedData                                                                          \
    {                                                                                               \
    extern const unsigned char image##name[];                                                       \
    extern const std::size_t image##name##Size;                                                     \
    }                                                                                               \
    juce::Image TouchWidgetImages::get##name()                                                      \
    {                                                                                               \
        return ImageStore::fromMemory (EmbeddedData::image##name, EmbeddedData::image##name##Size); \
    }

// Expands to declarations of imageMinusButton and imageMinusButtonSize, plus the body of
// getMinusButton().
TOUCHWIDGET_IMAGE (MinusButton)
TOUCHWIDGET_IMAGE (PlusButton)
TOUCHWIDGET_IMAGE (Backspace)
TOUCHWIDGET_IMAGE (TimesTwo)
TOUCHWIDGET_IMAGE (DivideByTwo)
TOUCHWIDGET_IMAGE (InvertSign)
TOUCHWIDGET_IMAGE (Tick)
TOUCHWIDGET_IMAGE (BackArrow)
TOUCHWIDGET_IMAGE (ClearButton)
TOUCHWIDGET_IMAGE (CloseButton)
TOUCHWIDGET_IMAGE (CloseButtonDown)
