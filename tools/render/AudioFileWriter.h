#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace BrevinRender
{
// A writer for `format` onto `stream`, or null when the format cannot write these settings. On
// success the writer owns the stream and `stream` is left empty; on failure it keeps it. JUCE 8
// takes the settings as options, JUCE 7 as arguments.
inline std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                              std::unique_ptr<juce::OutputStream>& stream,
                                                              double sampleRate, int numChannels, int bitsPerSample)
{
#if JUCE_MAJOR_VERSION >= 8
    return format.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();
    return writer;
#endif
}
} // namespace BrevinRender
