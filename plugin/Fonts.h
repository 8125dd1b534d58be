#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Fonts
{
// A font of the default typeface with the given style flags (juce::Font::plain, bold, italic);
// JUCE 8 builds fonts from FontOptions, JUCE 7 from a height and flags.
inline juce::Font withStyle (float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

inline juce::Font plain (float height)
{
    return withStyle (height, juce::Font::plain);
}
} // namespace Fonts
