/*
 * Renders one audio file through the processor as a host would and writes the result as WAV,
 * optionally with a PNG of one effect cycle. renderFile opens and checks the input, sets up the
 * processor (state, preset, parameters, effect switch, layout, play head) and opens temporary
 * outputs. It then reads the file in chunks of whole blocks, processes each block in place and
 * writes each chunk. Only after everything is written are the temporary files moved over their
 * targets, and a summary of length, cycles and deepest gain reduction is returned for describe to
 * print.
 */
#include "Renderer.h"

#include "AudioFileWriter.h"
#include "CyclePlot.h"
#include "FactoryPresets.h"
#include "HostPlayHead.h"
#include "ParameterIds.h"
#include "ParameterValues.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace BrevinRender
{
namespace
{
// Blocks are read and written this many samples at a time (rounded to whole blocks), so the
// file codecs do not run once per small block.
constexpr int kChunkSamples = 16384;
// Below -80 dBFS a sample's level says too little about the gain it got.
constexpr float kMeasurableLevel = 1.0e-4f;
// A saved state is a few hundred bytes; anything this large is not one.
constexpr juce::int64 kMaxStateBytes = 1 << 20;

// Every file error is reported as the file's full path, a colon and the reason.
[[noreturn]] void fail (ExitCode code, const juce::File& file, const juce::String& why)
{
    throw Failure (code, file.getFullPathName() + ": " + why);
}

std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file)
{
    // A path that exists but is not a file, such as a folder, gets a different message from one
    // that does not exist.
    if (! file.existsAsFile())
        fail (kExitInput, file, file.exists() ? "not a file" : "no such file");

    // The manager only holds the formats registered in renderFile; any other file gives a null
    // reader.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        fail (kExitInput, file, "cannot be read as WAV, AIFF, FLAC or Ogg Vorbis audio");
    // Only one or two channels, because renderFile gives the processor a mono or stereo layout.
    if (reader->numChannels < 1 || reader->numChannels > 2)
        fail (kExitInput, file, juce::String (reader->numChannels) + " channels; only mono and stereo can be rendered");
    // Written as a negated test so that a NaN rate, which fails every comparison, is rejected
    // along with zero, negative and infinite rates.
    if (! (reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate)) || reader->lengthInSamples < 0)
        fail (kExitInput, file, "the file's header gives no usable sample rate or length");
    return reader;
}

void loadState (BrevinAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        fail (kExitInput, file, file.exists() ? "not a file" : "no such file");

    juce::MemoryBlock blob;
    // The size check comes first so an oversized file is never loaded, and it keeps the size
    // within the int passed to setStateInformation.
    if (file.getSize() > kMaxStateBytes || ! file.loadFileAsData (blob))
        fail (kExitInput, file, "cannot be read as a saved state");

    // The processor ignores a blob it cannot use, as a plug-in must; here that is an error. A
    // restore replaces the parameter tree, so a tree that is still the same one was refused.
    const auto treeBefore = processor.apvts.state;
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    if (processor.apvts.state == treeBefore)
        fail (kExitInput, file, "not a state saved by Brevin");
}

std::unique_ptr<juce::FileOutputStream> openTemporary (const juce::TemporaryFile& temporary, const juce::File& target)
{
    // A folder target is refused before the temporary file is opened.
    if (target.isDirectory())
        fail (kExitOutput, target, "is a folder");

    // All writing goes to the temporary file; the target stays as it was until moveIntoPlace.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        fail (kExitOutput, target, "cannot be written: " + stream->getStatus().getErrorMessage());
    return stream;
}

void checkWritten (juce::FileOutputStream& stream, const juce::File& target)
{
    stream.flush();
    if (stream.getStatus().failed())
        fail (kExitOutput, target, "cannot be written: " + stream.getStatus().getErrorMessage());
}

void moveIntoPlace (juce::TemporaryFile& temporary, const juce::File& target)
{
    // When the replace fails the target is left alone and the error names the target, not the
    // temporary file.
    if (! temporary.overwriteTargetFileWithTemporary())
        fail (kExitOutput, target, "cannot be replaced");
}

// The lowest gain applied to any frame loud enough to tell; the effect's gain is the same on
// every channel, so the loudest channel of a frame gives it.
void measureGain (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, int numSamples,
                  std::optional<float>& lowest) noexcept
{
    // Example: a frame with dry 0.5 and wet 0.25 on its loudest channel measures a gain of 0.5,
    // about 6 dB of reduction.
    for (int i = 0; i < numSamples; ++i)
    {
        int loudest = 0;
        // The comparison is strict, so on a tie the lower channel is kept.
        for (int c = 1; c < dry.getNumChannels(); ++c)
            if (std::abs (dry.getSample (c, i)) > std::abs (dry.getSample (loudest, i)))
                loudest = c;

        const float in = std::abs (dry.getSample (loudest, i));
        // Quiet frames are skipped; if every frame is quiet, lowest stays empty and describe says
        // so.
        if (in > kMeasurableLevel)
        {
            const float gain = std::abs (wet.getSample (loudest, i)) / in;
            // lowest is the summary's own field, so the minimum carries over from one chunk to the
            // next.
            lowest = lowest ? std::min (*lowest, gain) : gain;
        }
    }
}
} // namespace

RenderSummary renderFile (const RenderSettings& settings, const ProgressCallback& progress)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = openInput (formats, settings.input);

    BrevinAudioProcessor processor;
    // Order matters: the state first, then a preset on top of it, then the typed parameters, and
    // the effect switch last so it wins over all of them.
    if (settings.state)
        loadState (processor, *settings.state);
    if (settings.preset != nullptr)
        FactoryPresets::apply (*settings.preset, processor.apvts);
    applyParameters (processor.apvts, settings.parameters);
    if (settings.effectOff)
        processor.apvts.getParameter (ParameterIds::kOn)->setValueNotifyingHost (0.0f);

    // Both outputs are opened before the render so that a path that cannot be written fails at
    // once, and are moved into place only when everything has been written.
    juce::TemporaryFile outputTemporary (settings.output);
    // A path that cannot be written fails here, before any audio is read or processed.
    auto outputStream = openTemporary (outputTemporary, settings.output);
    std::optional<juce::TemporaryFile> plotTemporary;
    std::unique_ptr<juce::FileOutputStream> plotStream;
    if (settings.plot)
    {
        plotTemporary.emplace (*settings.plot);
        plotStream = openTemporary (*plotTemporary, *settings.plot);
    }

    const int numChannels = static_cast<int> (reader->numChannels);
    const double sampleRate = reader->sampleRate;
    const juce::int64 length = reader->lengthInSamples;
    const int blockSize = settings.blockSize;

    // The raw pointer keeps the file stream's status reachable for error messages after ownership
    // moves into writerStream.
    auto* const outputFile = outputStream.get();
    std::unique_ptr<juce::OutputStream> writerStream (std::move (outputStream));
    juce::WavAudioFormat wav;
    // 32-bit float output when asked for, otherwise 24-bit.
    auto writer = createWriter (wav, writerStream, sampleRate, numChannels, settings.floatOutput ? 32 : 24);
    if (writer == nullptr)
        fail (kExitOutput, settings.output, "a WAV file of this sample rate and channel count cannot be written");

    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    // The layout must be set before prepareToPlay so the processor prepares for the right channel
    // count.
    if (! processor.setBusesLayout (layout))
        throw Failure (kExitInternal, "the processor refused a " + channelSet.getDescription() + " layout");

    HostPlayHead playHead (settings.bpm, settings.startPpq, ! settings.stopped, sampleRate);
    processor.setPlayHead (&playHead);
    // The rate and block size are recorded before prepareToPlay, so both agree on the same values.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Chunks are a whole number of blocks: a block of 512 gives 32 blocks of 16384 samples, 5000
    // gives 3 blocks of 15000, and a block above 16384 is a chunk of its own.
    const int chunkSize = blockSize * std::max (1, kChunkSamples / blockSize);
    juce::AudioBuffer<float> dry (numChannels, chunkSize);
    juce::AudioBuffer<float> wet (numChannels, chunkSize);
    juce::MidiBuffer midi;
    CyclePeaks peaks;
    RenderSummary summary;

    for (juce::int64 chunkStart = 0; chunkStart < length; chunkStart += chunkSize)
    {
        // Only the last chunk can be shorter than chunkSize.
        const int chunkLength = static_cast<int> (std::min<juce::int64> (chunkSize, length - chunkStart));
        if (! reader->read (&dry, 0, chunkLength, chunkStart, true, true))
            fail (kExitInput, settings.input, "reading stopped at sample " + juce::String (chunkStart));
        // The processor works on wet in place while dry keeps the input for measureGain.
        wet.makeCopyOf (dry, true);

        for (int offset = 0; offset < chunkLength; offset += blockSize)
        {
            const int blockLength = std::min (blockSize, chunkLength - offset);
            // block refers to wet's own memory from offset on, so processing writes straight into
            // the chunk that is later saved; the last block of a file can be shorter than
            // blockSize.
            juce::AudioBuffer<float> block (wet.getArrayOfWritePointers(), numChannels, offset, blockLength);
            // The play head is told the absolute sample before each block, so the position never
            // drifts across chunks.
            playHead.setBlockStart (chunkStart + offset);
            processor.processBlock (block, midi);
            // Peaks are read after every block, because the processor publishes a bin's levels
            // only when its phase leaves the bin.
            if (plotStream != nullptr)
                peaks.collect (processor);
        }

        measureGain (dry, wet, chunkLength, summary.lowestGain);
        if (! writer->writeFromAudioSampleBuffer (wet, 0, chunkLength))
            fail (kExitOutput, settings.output, "cannot be written: " + outputFile->getStatus().getErrorMessage());
        // Progress is reported in seconds; e.g. at 48 kHz a chunk ending at sample 96000 reports 2
        // of the file's total seconds.
        if (progress)
            progress (static_cast<double> (chunkStart + chunkLength) / sampleRate,
                      static_cast<double> (length) / sampleRate);
    }
    // The processor stays alive after releaseResources, because the plot reads its parameters and
    // telemetry.
    processor.releaseResources();

    writer->flush();
    // Flushing and then checking the stream catches a write error, such as a full disk, before the
    // file is moved into place.
    checkWritten (*outputFile, settings.output);
    writer.reset();

    if (plotStream != nullptr)
    {
        // The plot is drawn on the dark palette unless the light one was asked for.
        const auto& palette = settings.lightPlot ? Theme::kLight : Theme::kDark;
        if (! juce::PNGImageFormat().writeImageToStream (drawCyclePlot (processor, peaks, palette), *plotStream))
            fail (kExitOutput, *settings.plot, "cannot be written");
        checkWritten (*plotStream, *settings.plot);
        plotStream.reset();
    }

    // Moves happen only after both files were written, so a failed plot leaves any existing output
    // file untouched.
    moveIntoPlace (outputTemporary, settings.output);
    if (plotTemporary)
        moveIntoPlace (*plotTemporary, *settings.plot);

    // Example: 10 seconds at 120 BPM is 20 beats, divided by the beats per cycle of the rate
    // parameter's raw value.
    const double beats = static_cast<double> (length) / sampleRate * settings.bpm / 60.0;
    summary.numSamples = length;
    summary.sampleRate = sampleRate;
    summary.numChannels = numChannels;
    summary.bpm = settings.bpm;
    // The rate is given as the parameter's own text for the summary.
    summary.rate = processor.apvts.getParameter (ParameterIds::kRate)->getCurrentValueAsText();
    summary.cycles =
        beats / DuckEngine::beatsPerCycle (processor.apvts.getRawParameterValue (ParameterIds::kRate)->load());
    return summary;
}

juce::String describe (const RenderSummary& summary)
{
    juce::String text;
    // Example: 480000 samples at 48000 Hz prints "rendered 10.00 s".
    text << "rendered " << juce::String (static_cast<double> (summary.numSamples) / summary.sampleRate, 2) << " s of "
         << (summary.numChannels == 1 ? "mono" : "stereo") << " audio at " << formatNumber (summary.sampleRate)
         << " Hz: " << juce::String (summary.cycles, 1) << " cycles of " << summary.rate << " at "
         << formatNumber (summary.bpm) << " BPM, ";

    if (! summary.lowestGain)
        return text + "no signal above -80 dBFS to measure the gain reduction";
    // A gain of 0.00001 or less is 100 dB or more of reduction; this also keeps a gain of 0 out of
    // log10.
    if (*summary.lowestGain <= 1.0e-5f)
        return text + "peak gain reduction over 100 dB";
    // Example: a lowest gain of 0.5 gives 20 * log10(2), printed as "6.0 dB".
    return text + "peak gain reduction " + juce::String (20.0 * std::log10 (1.0 / *summary.lowestGain), 1) + " dB";
}
} // namespace BrevinRender
