#pragma once

#include <juce_core/juce_core.h>

// One-line descriptions of the controls, read from the embedded help.json.
namespace HelpText
{
// The description for a help key (a parameter ID or "action.*"), or an empty string when there
// is none. Keys match exactly, case included.
juce::String lookup (juce::StringRef helpKey);
} // namespace HelpText
