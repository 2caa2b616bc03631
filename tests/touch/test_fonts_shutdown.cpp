#include "touch/Fonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Deletes the framework's shut-down objects mid-process, so it runs in a process of its own.
TEST (FontsShutdown, ACallAfterTheFrameworksShutdownBuildsAFreshCache)
{
    EXPECT_FALSE (Fonts::hasRobotoCache());
    const auto before = Fonts::getRobotoFont (Fonts::bold, 12.0f);
    EXPECT_TRUE (Fonts::hasRobotoCache());

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_FALSE (Fonts::hasRobotoCache());

    const auto after = Fonts::getRobotoFont (Fonts::bold, 12.0f);
    EXPECT_TRUE (Fonts::hasRobotoCache());
    EXPECT_EQ (after.getTypefacePtr()->getStyle(), "Bold");
    // A font handed out before the shut-down keeps its own reference to its typeface.
    EXPECT_EQ (before.getTypefacePtr()->getStyle(), "Bold");
}
