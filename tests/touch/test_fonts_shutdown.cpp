#include "touch/Fonts.h"
#include "touch/TouchLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// These delete the framework's shut-down objects mid-process, so they run in a process of their own.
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

TEST (FontsShutdown, TouchLookAndFeelIsRecreatedAfterTheShutdownDeletion)
{
    auto* first = TouchLookAndFeel::getInstance();
    ASSERT_NE (first, nullptr);
    juce::ComboBox box;
    EXPECT_EQ (first->getComboBoxFont (box).getTypefacePtr()->getName(), "Titillium Web");

    juce::DeletedAtShutdown::deleteAll();

    auto* second = TouchLookAndFeel::getInstance();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getComboBoxFont (box).getTypefacePtr()->getName(), "Titillium Web");
    EXPECT_EQ (second, TouchLookAndFeel::getInstance());
}
