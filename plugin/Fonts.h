#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Fonts
{
// A plain font of the default typeface; JUCE 8 builds fonts from FontOptions, JUCE 7 from a height.
inline juce::Font plain (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, juce::Font::plain));
#else
    return juce::Font (height, juce::Font::plain);
#endif
}
} // namespace Fonts
