#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// A host's saved-state blob read back into the parameter tree. The blob is the framework's form
// (32-bit little-endian magic, byte count, XML text, zero byte); its text is read with expat, a
// streaming parser that checks every byte, and never reaches the framework's XML parser, which
// trusts its input (it reads past the end of text that is not valid UTF-8, hangs on some
// misplaced processing instructions and recurses once per level of nesting).
namespace StateBlob
{
// Deeper than any state this plug-in writes (two levels), by a wide margin.
constexpr int kMaxDepth = 32;

// The tree to hand to the state replacement of `processor`, whose state tree is of type `type`,
// or nothing when the blob is not the framework's form, its text is not a well-formed UTF-8
// document within kMaxDepth levels, it has a document type, or its root element is not `type`.
std::optional<juce::ValueTree> restoredState (const void* data, int sizeInBytes, juce::AudioProcessor& processor,
                                              const juce::Identifier& type);
} // namespace StateBlob
