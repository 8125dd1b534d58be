// brevin-render: the program's output against the processor driven directly, the value texts it
// accepts, its error paths and the picture it draws. The program itself is run as a child
// process, so exit codes, messages and the files left behind are what a user would get.
#include "AudioFileWriter.h"
#include "CommandLine.h"
#include "CyclePlot.h"
#include "EngineTestSupport.h"
#include "FactoryPresets.h"
#include "ParameterValues.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace BrevinRender;
using TestSupport::setParam;

// exitCode stays -1 when the child cannot be started or does not finish within 60 s.
struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// Runs a renderer: this build's brevin-render unless another is named (a cross build's runs
// through its emulator).
RunResult runProgram (const juce::StringArray& args, const juce::StringArray& program = {})
{
    auto command = program;
    if (command.isEmpty())
    {
        // The launcher may be empty or several words; it is split at spaces and the renderer's
        // path goes after it.
        command = juce::StringArray::fromTokens (BREVIN_RENDER_LAUNCHER, false);
        command.add (BREVIN_RENDER_PROGRAM);
    }
    // Drops any empty tokens the launcher leaves, so the first word is the one that gets run.
    command.removeEmptyStrings();
    command.addArray (args);
    juce::ChildProcess process;
    // A child that cannot be started gives the default result: exit code -1 and no output.
    if (! process.start (command))
        return {};
    RunResult result;
    // Windows ends its lines with CR LF.
    result.output = process.readAllProcessOutput().replace ("\r\n", "\n");
    // The output is read to the end first, then the exit code is awaited for up to 60 s; if that
    // runs out the code stays -1.
    if (process.waitForProcessToFinish (60000))
        result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

// A signal with some of everything: two sines, a little noise and a different mix per channel.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate)
{
    // Channel c has a sine at 110 + 55c Hz (110 Hz first, 165 Hz second), a 1234 Hz sine and noise
    // from a fixed seed, so equal sizes give equal samples; no sample exceeds 0.5.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (7);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double value = 0.3 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * c) * t)
                                 + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 1234.0 * t)
                                 + 0.05 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (c, i, static_cast<float> (value));
        }
    return buffer;
}

// Two levels only, +-level alternating, so every telemetry bin sees the same input peak.
juce::AudioBuffer<float> squareSignal (int numChannels, int numSamples, float level)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (i & 1) != 0 ? level : -level);
    return buffer;
}

void writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                 double sampleRate, int bits)
{
    // juce::FileOutputStream writes from the end of an existing file, so an old file is removed
    // first.
    file.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (fileStream->openedOk());
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    const auto writer = BrevinRender::createWriter (format, stream, sampleRate, audio.getNumChannels(), bits);
    ASSERT_NE (writer, nullptr) << format.getFormatName();
    // An ASSERT in a helper ends only writeAudio; the calling test carries on after a failed
    // write.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// What a file decodes to; every field stays at its zero value when no reader can open the file.
struct DecodedAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

DecodedAudio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    DecodedAudio result;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // Reads every sample from position 0; the two trues ask for both the left and right channels.
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// The processor as a host drives it: blocks of the given size, each told the position a host
// playing from startPpq at a constant tempo reports for its first sample.
juce::AudioBuffer<float> processDirectly (juce::AudioBuffer<float> audio, double sampleRate, int blockSize, double bpm,
                                          double startPpq, bool playing,
                                          const std::function<void (BrevinAudioProcessor&)>& setUp)
{
    BrevinAudioProcessor processor;
    // setUp runs before the play head is attached and before prepareToPlay.
    setUp (processor);
    TestSupport::ScriptedPlayHead head;
    head.bpm = bpm;
    head.playing = playing;
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block is cut to the samples left: 72123 samples in blocks of 512 end with a
        // block of 443.
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        // Each block's ppq is where a constant tempo puts its first sample: at 124 BPM and 48 kHz,
        // a block starting at sample 512 adds 512 × 124 / 2880000 ≈ 0.0220 to startPpq.
        head.ppq = startPpq + start * bpm / (60.0 * sampleRate);
        // This buffer points into audio's own memory, so processBlock changes audio in place;
        // audio was taken by value, so the caller's copy is untouched.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
    return audio;
}

// Expects b to have at least a's channels and samples.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// The state a processor saves after setUp, written to a file for the --state case.
juce::MemoryBlock savedState (const std::function<void (BrevinAudioProcessor&)>& setUp)
{
    BrevinAudioProcessor processor;
    setUp (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Depth, shape and release away from their defaults, with rate and attack left as they are; this
// is the mix saved to mix.state.
void setStateMix (BrevinAudioProcessor& p)
{
    setParam (p, "duckdepth", 0.3f);
    setParam (p, "duckshape", 0.9f);
    setParam (p, "duckrelease", 20.0f);
}

// Gives each test its own temporary folder, deleted with everything in it afterwards.
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A random name: CTest may run several of these cases at once.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("brevin-render-test-" + juce::String::toHexString (juce::Random().nextInt64()));
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    // Every file and folder below the test folder, relative and sorted, so two listings are equal
    // when the same names exist.
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    juce::File folder;
};

// The format and bit depth of the input file: WAV as 32-bit float or 16-bit, AIFF and FLAC at 24,
// Ogg Vorbis at 16.
enum class InputFormat
{
    wavFloat,
    wav16,
    aiff,
    flac,
    ogg
};

// One command line plus the same settings for the processor driven directly: bpm, startPpq,
// playing and blockSize must match what args makes the renderer do, and setUp must set what args
// sets.
struct RenderCase
{
    const char* name;
    InputFormat format;
    int numChannels;
    double sampleRate;
    int numSamples;
    juce::StringArray args; // besides IN, OUT and --float
    double bpm;
    double startPpq;
    bool playing;
    int blockSize;
    std::function<void (BrevinAudioProcessor&)> setUp;
};

TEST_F (RenderTest, RenderMatchesTheProcessorDrivenBlockByBlockAsAHostWould)
{
    const auto stateFile = file ("mix.state");
    const auto state = savedState (setStateMix);
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    // --start counts four beats to the bar and 960 ticks to the beat, so 2.4.480 is 4 + 3 + 0.5 =
    // 7.5 quarter notes and 1.1.0 is 0. Rate texts map to choice indexes 0 (1/1) through 4 (1/16).
    const RenderCase cases[] = {
        { "defaults from bar 1",
          InputFormat::wavFloat,
          2,
          48000.0,
          72123,
          { "--bpm", "124", "--start", "1.1.0", "--rate", "1/8", "--depth", "80%" },
          124.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor& p) {
              setParam (p, "duckrate", 3.0f);
              setParam (p, "duckdepth", 0.8f);
          } },
        { "mono, odd blocks, from a beat position",
          InputFormat::wavFloat,
          1,
          44100.0,
          50000,
          { "--bpm", "97.5", "--start-beats", "2.5", "--block", "100", "--rate", "1/16", "--attack", "10", "--release",
            "60%", "--shape", "0.3" },
          97.5,
          2.5,
          true,
          100,
          [] (BrevinAudioProcessor& p) {
              setParam (p, "duckrate", 4.0f);
              setParam (p, "duckattack", 10.0f);
              setParam (p, "duckrelease", 60.0f);
              setParam (p, "duckshape", 0.3f);
          } },
        { "before bar 1",
          InputFormat::wavFloat,
          2,
          48000.0,
          30000,
          { "--bpm", "120", "--start-beats", "-1.25", "--block", "64", "--depth", "1" },
          120.0,
          -1.25,
          true,
          64,
          [] (BrevinAudioProcessor& p) { setParam (p, "duckdepth", 1.0f); } },
        { "stopped transport free-runs",
          InputFormat::wavFloat,
          2,
          96000.0,
          100000,
          { "--bpm", "140", "--stopped", "--block", "1024", "--rate", "1/2" },
          140.0,
          0.0,
          false,
          1024,
          [] (BrevinAudioProcessor& p) { setParam (p, "duckrate", 1.0f); } },
        { "saved state, one option on top",
          InputFormat::wavFloat,
          2,
          48000.0,
          40000,
          { "--bpm", "60", "--start", "2.4.480", "--state", stateFile.getFullPathName(), "--rate", "1/1" },
          60.0,
          7.5,
          true,
          512,
          [&state] (BrevinAudioProcessor& p) {
              // The saved mix first, then rate 1/1, as --rate after --state applies.
              p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
              setParam (p, "duckrate", 0.0f);
          } },
        { "factory preset, one option on top",
          InputFormat::wavFloat,
          2,
          48000.0,
          40000,
          { "--bpm", "128", "--preset", "eighth CHOP", "--release", "35" },
          128.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor& p) {
              // The preset's values, found by a name typed in another case, with --release 35
              // replacing the preset's release.
              setParam (p, "duckrate", 3.0f);
              setParam (p, "duckdepth", 0.9f);
              setParam (p, "duckattack", 0.5f);
              setParam (p, "duckshape", 0.6f);
              setParam (p, "duckrelease", 35.0f);
          } },
        { "effect off",
          InputFormat::wavFloat,
          2,
          48000.0,
          20000,
          { "--bpm", "130", "--off" },
          130.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor& p) { setParam (p, "duckon", 0.0f); } },
        { "16-bit WAV",
          InputFormat::wav16,
          1,
          22050.0,
          20000,
          { "--bpm", "90" },
          90.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor&) {} },
        { "AIFF",
          InputFormat::aiff,
          2,
          44100.0,
          20000,
          { "--bpm", "128" },
          128.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor&) {} },
        { "FLAC",
          InputFormat::flac,
          2,
          48000.0,
          30000,
          { "--bpm", "174", "--rate", "1/16" },
          174.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor& p) { setParam (p, "duckrate", 4.0f); } },
        { "Ogg Vorbis",
          InputFormat::ogg,
          2,
          44100.0,
          30000,
          { "--bpm", "100" },
          100.0,
          0.0,
          true,
          512,
          [] (BrevinAudioProcessor&) {} },
    };

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Same seed every time, so every case starts from the same samples for its size.
        const auto signal = testSignal (c.numChannels, c.numSamples, c.sampleRate);
        juce::File input;
        // Both WAV kinds use in.wav; the next writeAudio deletes the old one first.
        switch (c.format)
        {
            case InputFormat::wavFloat:
                input = file ("in.wav");
                writeAudio (input, wav, signal, c.sampleRate, 32);
                break;
            case InputFormat::wav16:
                input = file ("in.wav");
                writeAudio (input, wav, signal, c.sampleRate, 16);
                break;
            case InputFormat::aiff:
                input = file ("in.aiff");
                writeAudio (input, aiff, signal, c.sampleRate, 24);
                break;
            case InputFormat::flac:
                input = file ("in.flac");
                writeAudio (input, flac, signal, c.sampleRate, 24);
                break;
            case InputFormat::ogg:
                input = file ("in.ogg");
                writeAudio (input, ogg, signal, c.sampleRate, 16);
                break;
        }
        // The processor gets the input exactly as decoded, lossy or not.
        const auto decoded = readAudio (input);
        ASSERT_EQ (decoded.audio.getNumChannels(), c.numChannels);
        ASSERT_GT (decoded.audio.getNumSamples(), 0);

        // Each input is rendered twice into the same out.wav, once as 32-bit float and once as
        // 24-bit integer.
        for (const bool asFloat : { true, false })
        {
            SCOPED_TRACE (asFloat ? "float output" : "24-bit output");
            const auto output = file ("out.wav");
            auto args = c.args;
            args.insert (0, input.getFullPathName());
            args.insert (1, output.getFullPathName());
            // --quiet: a successful run must print nothing at all, which is checked below.
            args.add ("--quiet");
            if (asFloat)
                args.add ("--float");

            const auto run = runProgram (args);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_EQ (run.output, "");

            const auto rendered = readAudio (output);
            ASSERT_EQ (rendered.audio.getNumChannels(), c.numChannels);
            // The render keeps the decoded input's length.
            ASSERT_EQ (rendered.audio.getNumSamples(), decoded.audio.getNumSamples());
            EXPECT_EQ (rendered.sampleRate, c.sampleRate);
            EXPECT_EQ (rendered.bitsPerSample, asFloat ? 32 : 24);
            EXPECT_EQ (rendered.isFloat, asFloat);

            // The reference comes from the decoded input with the case's own settings and the
            // renderer's block size.
            const auto expected =
                processDirectly (decoded.audio, c.sampleRate, c.blockSize, c.bpm, c.startPpq, c.playing, c.setUp);
            // One step of 24-bit quantisation, or float rounding.
            const float tolerance = asFloat ? 1.0e-6f : 1.0f / 8388607.0f + 1.0e-6f;
            EXPECT_LE (largestDifference (rendered.audio, expected), tolerance);

            // The effect did something wherever it should: the render is not the input.
            const bool ducks = ! c.args.contains ("--off");
            // With the effect on, the render differs from the input by more than 0.01 somewhere;
            // with --off it nowhere does.
            EXPECT_EQ (largestDifference (rendered.audio, decoded.audio) > 0.01f, ducks);
        }
    }
}

// Value texts typed after each parameter option, and the raw value the parameter ends up with.
TEST (RenderValueTexts, AcceptedTextsSetTheParameterToTheirValue)
{
    struct Good
    {
        const char* option;
        const char* text;
        float raw;
    };
    // Values snap to the parameter's step: release 45.3 becomes 45.5 and depth 33.3% becomes 0.33.
    // Depth reads n% as n/100 and a bare number as 0 to 1. Attack and release take the same number
    // with or without %. Spaces around the text or before %, a leading + and exponents are
    // accepted.
    const Good cases[] = {
        { "--rate", "1/1", 0.0f },     { "--rate", "1/8", 3.0f },      { "--rate", " 1/16 ", 4.0f },
        { "--depth", "80%", 0.8f },    { "--depth", "0.8", 0.8f },     { "--depth", "100%", 1.0f },
        { "--depth", "0", 0.0f },      { "--depth", "33.3%", 0.33f },  { "--depth", ".5", 0.5f },
        { "--attack", "2", 2.0f },     { "--attack", "2%", 2.0f },     { "--attack", "0.5", 0.5f },
        { "--attack", "1e1", 10.0f },  { "--attack", "20 %", 20.0f },  { "--release", "95%", 95.0f },
        { "--release", "5", 5.0f },    { "--release", "45.3", 45.5f }, { "--shape", "-0.4", -0.4f },
        { "--shape", "+0.25", 0.25f }, { "--shape", "-1", -1.0f },     { "--shape", "1", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option) + " " + c.text);
        BrevinAudioProcessor processor;
        const auto* option = findParameterOption (c.option);
        ASSERT_NE (option, nullptr);
        // applyParameters takes option and text pairs; one pair moves one parameter.
        applyParameters (processor.apvts, { { option, c.text } });
        EXPECT_NEAR (TestSupport::rawParam (processor, option->parameterId), c.raw, 1.0e-6f);
    }
}

TEST (RenderValueTexts, RejectedTextsNameWhatTheParameterTakes)
{
    struct Bad
    {
        const char* option;
        const char* text;
        const char* message;
    };
    // Shape takes no %, depth's bare number must be 0 to 1, and nan, inf, an overflowing 1e999,
    // hex and stray signs are refused as not a number.
    const Bad cases[] = {
        { "--rate", "1/3", "takes 1/1, 1/2, 1/4, 1/8 or 1/16" },
        { "--rate", "3", "not one of the choices" },
        { "--rate", "", "not one of the choices" },
        { "--depth", "150%", "out of range; Depth takes 0% to 100% (or 0 to 1)" },
        { "--depth", "80", "out of range" },
        { "--depth", "-0.1", "out of range" },
        { "--depth", "1.01", "out of range" },
        { "--depth", "80%%", "not a number" },
        { "--attack", "0.4", "out of range; Attack takes 0.5% to 20%" },
        { "--attack", "21%", "out of range" },
        { "--release", "96", "takes 5% to 95%" },
        { "--release", "abc", "not a number" },
        { "--shape", "50%", "not a plain number; Shape takes -1 to 1" },
        { "--shape", "1.5", "out of range" },
        { "--shape", "nan", "not a number" },
        { "--shape", "inf", "not a number" },
        { "--shape", "1e999", "not a number" },
        { "--shape", "0x1", "not a number" },
        { "--shape", "1-2", "not a number" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option) + " " + juce::String (c.text).quoted());
        BrevinAudioProcessor processor;
        // Read before the attempt and compared after it: a rejected text must leave the parameter
        // as it was.
        const auto before = TestSupport::rawParam (processor, findParameterOption (c.option)->parameterId);
        try
        {
            applyParameters (processor.apvts, { { findParameterOption (c.option), c.text } });
            // Reached only if applyParameters returned without throwing.
            ADD_FAILURE() << "accepted";
        }
        catch (const Failure& failure)
        {
            // Every rejected value is a usage error, the same exit code the command line's own
            // mistakes use.
            EXPECT_EQ (failure.code, kExitUsage);
            EXPECT_TRUE (juce::String (failure.what()).contains (c.message)) << failure.what();
        }
        EXPECT_EQ (TestSupport::rawParam (processor, findParameterOption (c.option)->parameterId), before);
    }
}

TEST (RenderCommandLine, TransportOptionsAndFiles)
{
    const auto parse = [] (const juce::String& line) {
        // Splits at spaces; double quotes keep a value with spaces in one token.
        return parseCommandLine (juce::StringArray::fromTokens (line, " ", "\""));
    };

    struct Good
    {
        const char* line;
        double bpm;
        double startPpq;
        int blockSize;
    };
    // 9.3.480 is (9 − 1) × 4 + (3 − 1) + 480 / 960 = 34.5 quarter notes. Options may come before
    // the files and take their value after = or as the next word; without --block the size is 512.
    const Good good[] = {
        { "in.wav out.wav --bpm 124", 124.0, 0.0, 512 },
        { "in.wav out.wav --bpm 20 --start 9.3.480", 20.0, 34.5, 512 },
        { "--bpm=999 in.wav out.wav --start-beats=-1.25 --block 1", 999.0, -1.25, 1 },
        { "in.wav out.wav --bpm 97.5 --start 1.4.959 --block 65536", 97.5, 3.0 + 959.0 / 960.0, 65536 },
    };
    for (const auto& c : good)
    {
        SCOPED_TRACE (c.line);
        const auto commandLine = parse (c.line);
        EXPECT_EQ (commandLine.settings.bpm, c.bpm);
        EXPECT_DOUBLE_EQ (commandLine.settings.startPpq, c.startPpq);
        EXPECT_EQ (commandLine.settings.blockSize, c.blockSize);
        EXPECT_EQ (commandLine.settings.input.getFileName(), "in.wav");
        EXPECT_EQ (commandLine.settings.output.getFileName(), "out.wav");
    }

    struct Bad
    {
        const char* line;
        const char* message;
    };
    // Beats run 1 to 4 and ticks 0 to 959, so 1.5.0, 1.1.960 and bar 0 are refused; a value that
    // is itself an option, as in --depth --bpm, counts as missing.
    const Bad bad[] = {
        { "in.wav out.wav", "--bpm is required" },
        { "in.wav out.wav --bpm 19.99", "from 20 to 999" },
        { "in.wav out.wav --bpm 1000", "from 20 to 999" },
        { "in.wav out.wav --bpm nan", "from 20 to 999" },
        { "in.wav out.wav --bpm inf", "from 20 to 999" },
        { "in.wav out.wav --bpm -120", "from 20 to 999" },
        { "in.wav out.wav --bpm", "--bpm needs a value" },
        { "in.wav out.wav --depth --bpm 120", "--depth needs a value" },
        { "in.wav out.wav --bpm 120 --start 0.1.0", "give bar.beat.tick" },
        { "in.wav out.wav --bpm 120 --start 1.5.0", "give bar.beat.tick" },
        { "in.wav out.wav --bpm 120 --start 1.1.960", "give bar.beat.tick" },
        { "in.wav out.wav --bpm 120 --start 1.1", "give bar.beat.tick" },
        { "in.wav out.wav --bpm 120 --start-beats x", "not a number of quarter notes" },
        { "in.wav out.wav --bpm 120 --start 1.1.0 --start-beats 2", "not both" },
        { "in.wav out.wav --bpm 120 --stopped --start-beats 2", "leave out --start with --stopped" },
        { "in.wav out.wav --bpm 120 --block 0", "whole number from 1 to 65536" },
        { "in.wav out.wav --bpm 120 --block 64.5", "whole number from 1 to 65536" },
        { "in.wav out.wav --bpm 120 --block 65537", "whole number from 1 to 65536" },
        { "in.wav out.wav --bpm 120 --light", "--light only applies to --plot" },
        { "in.wav out.wav --bpm 120 --loud", "unknown option --loud" },
        { "in.wav out.wav --bpm 120 --off=1", "--off takes no value" },
        { "in.wav --bpm 120", "give an input and an output file" },
        { "in.wav out.wav --bpm 120 --preset Pump", "no such preset; the presets are Quarter Pump, Hard Duck," },
        { "in.wav out.wav --bpm 120 --preset", "--preset needs a value" },
        { "in.wav out.wav extra.wav --bpm 120", "too many files" },
    };
    for (const auto& c : bad)
    {
        SCOPED_TRACE (c.line);
        try
        {
            // The result is discarded: only whether parsing throws matters.
            parse (c.line);
            ADD_FAILURE() << "accepted";
        }
        catch (const Failure& failure)
        {
            EXPECT_EQ (failure.code, kExitUsage);
            EXPECT_TRUE (juce::String (failure.what()).contains (c.message)) << failure.what();
        }
    }
}

TEST_F (RenderTest, EachFailureIsOneLineAnExitCodeAndNoOutputFile)
{
    juce::WavAudioFormat wav;
    // Inputs for the error cases: a three-channel WAV, text in a .wav, a bare <Brevin/> text file
    // rather than a saved blob, a saved blob with another root, and a folder named like a WAV.
    writeAudio (file ("in.wav"), wav, testSignal (2, 4800, 48000.0), 48000.0, 24);
    writeAudio (file ("surround.wav"), wav, testSignal (3, 4800, 48000.0), 48000.0, 24);
    ASSERT_TRUE (file ("text.wav").replaceWithText ("not audio"));
    ASSERT_TRUE (file ("bad.state").replaceWithText ("<Brevin/>"));
    juce::MemoryBlock otherState;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), otherState);
    ASSERT_TRUE (file ("other.state").replaceWithData (otherState.getData(), otherState.getSize()));
    ASSERT_TRUE (file ("folder.wav").createDirectory());

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Input problems give kExitInput, option problems kExitUsage, and write problems kExitOutput.
    // --state with --preset is a usage error even though other.state would fail as input, and
    // "Late" names no preset although Late Bloom exists.
    const Case cases[] = {
        { { path ("missing.wav"), path ("out.wav"), "--bpm", "120" }, kExitInput, "missing.wav: no such file" },
        { { path ("text.wav"), path ("out.wav"), "--bpm", "120" }, kExitInput, "cannot be read as WAV" },
        { { path ("surround.wav"), path ("out.wav"), "--bpm", "120" }, kExitInput, "3 channels" },
        { { path ("folder.wav"), path ("out.wav"), "--bpm", "120" }, kExitInput, "not a file" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--state", path ("bad.state") },
          kExitInput,
          "not a state saved by Brevin" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--state", path ("other.state") },
          kExitInput,
          "not a state saved by Brevin" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--state", path ("none.state") },
          kExitInput,
          "none.state: no such file" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--depth", "150%" }, kExitUsage, "0% to 100%" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--preset", "Late" },
          kExitUsage,
          "the presets are Quarter Pump, Hard Duck, Gentle Glue" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--state", path ("other.state"), "--preset",
            "late bloom" },
          kExitUsage,
          "either --state or --preset" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "1000" }, kExitUsage, "from 20 to 999" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "nan" }, kExitUsage, "from 20 to 999" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--rate" }, kExitUsage, "--rate needs a value" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--rate", "1/5" }, kExitUsage, "1/8 or 1/16" },
        { { path ("in.wav"), path ("out.wav") }, kExitUsage, "--bpm is required" },
        { {}, kExitUsage, "usage: brevin-render" },
        { { path ("in.wav"), path ("no/such/folder/out.wav"), "--bpm", "120" }, kExitOutput, "cannot be written" },
        { { path ("in.wav"), path ("folder.wav"), "--bpm", "120" }, kExitOutput, "folder.wav: is a folder" },
        { { path ("in.wav"), path ("out.wav"), "--bpm", "120", "--plot", path ("no/folder/cycle.png") },
          kExitOutput,
          "cycle.png: cannot be written" },
    };

    // Taken once before the loop; every case must leave the folder listing exactly like this.
    const auto filesBefore = fileNames();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runProgram (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.output.startsWith ("brevin-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // One line only, once the trailing newline is trimmed.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        // Nothing written, not even a temporary file.
        EXPECT_EQ (fileNames(), filesBefore);
    }
}

TEST_F (RenderTest, AFailedRenderLeavesAnExistingOutputAsItWas)
{
    juce::WavAudioFormat wav;
    writeAudio (file ("in.wav"), wav, testSignal (2, 4800, 48000.0), 48000.0, 24);
    ASSERT_TRUE (file ("out.wav").replaceWithText ("the last good render"));

    // One option that is refused while parsing and one plot path inside a missing folder; in both
    // cases out.wav keeps its old text and nothing else appears next to it.
    for (const auto& badOption :
         { juce::StringArray { "--plot", path ("no/folder/cycle.png") }, juce::StringArray { "--shape", "2" } })
    {
        auto args = juce::StringArray { path ("in.wav"), path ("out.wav"), "--bpm", "120" };
        args.addArray (badOption);
        EXPECT_NE (runProgram (args).exitCode, 0);
        EXPECT_EQ (file ("out.wav").loadFileAsString(), "the last good render");
        EXPECT_EQ (fileNames(), juce::StringArray ({ "in.wav", "out.wav" }));
    }
}

TEST_F (RenderTest, SummaryGivesLengthCyclesAndPeakGainReduction)
{
    // 6 s at 120 BPM is 12 quarter-note cycles; a slow attack lets the smoothed gain get close
    // to the target's 1 - depth.
    juce::WavAudioFormat wav;
    // 8000 Hz keeps the 6 s file small: 48000 samples alternating between -0.5 and +0.5.
    writeAudio (file ("in.wav"), wav, squareSignal (1, 6 * 8000, 0.5f), 8000.0, 24);

    struct Case
    {
        juce::StringArray options;
        const char* text;
        double reductionLow;
        double reductionHigh;
    };
    // Full reduction at 50% depth would be 20 · log10(1 / 0.5) ≈ 6.02 dB, and the first case's
    // range sits just below and around it. At 120 BPM a 1/16 cycle lasts 0.125 s, so 6 s holds 48
    // cycles; a 1/4 cycle lasts 0.5 s, so 12.
    const Case cases[] = {
        { { "--depth", "50%", "--attack", "20" }, "12.0 cycles of 1/4 at 120 BPM", 5.6, 6.03 },
        { { "--depth", "0" }, "12.0 cycles of 1/4 at 120 BPM", 0.0, 0.0 },
        { { "--off", "--rate", "1/16" }, "48.0 cycles of 1/16 at 120 BPM", 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto args = juce::StringArray { path ("in.wav"), path ("out.wav"), "--bpm", "120" };
        args.addArray (c.options);
        const auto run = runProgram (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("rendered 6.00 s of mono audio at 8000 Hz: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.text)) << run.output;
        // Not a terminal: no progress bar, just the one line.
        EXPECT_FALSE (run.output.containsChar ('\r'));
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1);

        // Takes the text between the last "peak gain reduction " and " dB"; the digits-only check
        // then also refuses a sign, so the reduction prints as a positive number.
        const auto reduction = run.output.fromLastOccurrenceOf ("peak gain reduction ", false, false)
                                   .upToFirstOccurrenceOf (" dB", false, false);
        ASSERT_TRUE (reduction.containsOnly ("0123456789.")) << run.output;
        EXPECT_GE (reduction.getDoubleValue(), c.reductionLow);
        EXPECT_LE (reduction.getDoubleValue(), c.reductionHigh);
    }
}

// A cross build's renderer against the build machine's, on one file: another processor and its
// instruction set (NEON against AVX2 or AVX-512) may round differently, by no more than a few
// units in the last place of a sample.
TEST_F (RenderTest, MatchesTheBuildMachinesRenderer)
{
    // Empty when the build names no build-machine renderer.
    const juce::String native (BREVIN_NATIVE_RENDER);
    if (native.isEmpty())
        GTEST_SKIP() << "not a cross build, or no build machine's brevin-render that this one can start "
                        "(BREVIN_NATIVE_RENDER; a Windows build compares its renders from outside Wine)";

    juce::WavAudioFormat wav;
    writeAudio (file ("in.wav"), wav, testSignal (2, 5 * 48000, 48000.0), 48000.0, 32);
    const juce::StringArray settings[] = {
        { "--bpm", "124", "--rate", "1/8" },
        { "--bpm", "97.5", "--start-beats", "2.5", "--block", "64", "--rate", "1/16", "--depth", "1", "--attack", "0.5",
          "--release", "95", "--shape", "-1" },
        { "--bpm", "133", "--stopped", "--block", "100", "--preset", "late bloom" },
    };
    for (const auto& options : settings)
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        juce::AudioBuffer<float> renders[2];
        for (int which = 0; which < 2; ++which)
        {
            const auto out = path ("out" + juce::String (which) + ".wav");
            auto args = juce::StringArray { path ("in.wav"), out, "--float" };
            args.addArray (options);
            // which 0 runs the build machine's program on its own; which 1 runs this build's
            // renderer through its launcher.
            const auto run = runProgram (args, which == 0 ? juce::StringArray { native } : juce::StringArray {});
            ASSERT_EQ (run.exitCode, 0) << run.output;
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (new juce::FileInputStream (out), true));
            ASSERT_NE (reader, nullptr);
            renders[which].setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            ASSERT_TRUE (reader->read (&renders[which], 0, renders[which].getNumSamples(), 0, true, true));
        }
        ASSERT_EQ (renders[0].getNumChannels(), renders[1].getNumChannels());
        ASSERT_EQ (renders[0].getNumSamples(), renders[1].getNumSamples());
        float largest = 0.0f;
        for (int c = 0; c < renders[0].getNumChannels(); ++c)
            for (int i = 0; i < renders[0].getNumSamples(); ++i)
                largest = std::max (largest, std::abs (renders[0].getSample (c, i) - renders[1].getSample (c, i)));
        EXPECT_LE (largest, 2.0e-6f);
        // Printed even when it passes, so the log shows how close the two renders came.
        std::printf ("largest difference from the build machine's render: %.3g\n", static_cast<double> (largest));
    }
}

TEST (RenderHelp, DocumentsEveryOptionWithAnExample)
{
    const auto run = runProgram ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    // Each option that takes a value must appear as "e.g. " followed by the option and a space;
    // flags only need a line indented by two spaces.
    for (const auto* option : { "--bpm", "--start", "--start-beats", "--rate", "--depth", "--attack", "--release",
                                "--shape", "--block", "--state", "--preset", "--plot" })
        EXPECT_TRUE (run.output.contains (juce::String ("e.g. ") + option + " ")) << option;
    for (const auto* flag : { "--off", "--stopped", "--light", "--float", "--quiet", "--list-presets" })
        EXPECT_TRUE (run.output.contains (juce::String ("  ") + flag + " ")) << flag;
}

TEST (RenderPresets, ListGivesEveryPresetWithItsValuesAndNameMatchesIgnoreCase)
{
    const auto run = runProgram ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    // One header line, then one line per preset in kBank, in the bank's order.
    ASSERT_EQ (lines.size(), static_cast<int> (FactoryPresets::kBank.size()) + 1) << run.output;
    EXPECT_TRUE (lines[0].startsWith ("NAME"));
    // The first lines of the bank, as a user reads them.
    EXPECT_EQ (lines[1].substring (0, 54).trimEnd(), "Quarter Pump       1/4   80%    2%      45%      -0.4");
    EXPECT_EQ (lines[10].substring (0, 54).trimEnd(), "Late Bloom         1/4   85%    1%      80%      -1");
    for (size_t i = 0; i < FactoryPresets::kBank.size(); ++i)
        EXPECT_TRUE (lines[static_cast<int> (i) + 1].startsWith (FactoryPresets::kBank[i].name))
            << lines[static_cast<int> (i) + 1];

    // Upper-case, padded and lower-case spellings must all find the same preset.
    for (const auto* typed : { "SIXTEENTH tremolo", "  Sixteenth Tremolo ", "sixteenth tremolo" })
    {
        const auto commandLine = parseCommandLine ({ "in.wav", "out.wav", "--bpm", "120", "--preset", typed });
        ASSERT_NE (commandLine.settings.preset, nullptr) << typed;
        EXPECT_STREQ (commandLine.settings.preset->name, "Sixteenth Tremolo");
    }
}

// Colour distance: the largest difference of the three channels.
int colourDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is not compared.
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

// Pixels of the image within `tolerance` of a colour, lowest row last.
std::vector<juce::Point<int>> pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::Point<int>> found;
    // Rows are scanned top to bottom and left to right, so the last point found is the rightmost
    // one on the lowest row.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colourDistance (pixels.getPixelColour (x, y), colour) <= tolerance)
                found.push_back ({ x, y });
    return found;
}

TEST_F (RenderTest, PlotIsTheDuckViewAtTwiceItsSizeWithTheRenderedLevels)
{
    // Full depth with a 20 % attack and a straight 40 % release at 1/4 and 120 BPM; the input
    // peaks at 0.25 everywhere, so every bar reaches half the plot's height.
    juce::WavAudioFormat wav;
    // 2 s at 48 kHz holds four cycles of 1/4 at 120 BPM.
    writeAudio (file ("in.wav"), wav, squareSignal (2, 96000, 0.25f), 48000.0, 32);

    // The view's plot is inset by 12 on each side; everything doubles at 2x.
    constexpr float kInset = 12.0f * kPlotScale;
    constexpr float kPlot = (kPlotViewSize - 24.0f) * kPlotScale;
    // Phase 0 to 1 runs left to right, and gain runs from 1 at the top to 0 at the bottom, both
    // across kPlot pixels after the inset.
    const auto xAt = [] (double phase) { return static_cast<int> (kInset + phase * kPlot); };
    const auto yAt = [] (double gain) { return static_cast<int> (kInset + (1.0 - gain) * kPlot); };

    for (const auto* palette : { &Theme::kDark, &Theme::kLight })
    {
        SCOPED_TRACE (palette->isDark ? "dark" : "light");
        auto args = juce::StringArray { path ("in.wav"), path ("out.wav"),
                                        "--bpm",         "120",
                                        "--depth",       "100%",
                                        "--attack",      "20",
                                        "--release",     "40",
                                        "--shape",       "0",
                                        "--plot",        path ("cycle.png"),
                                        "--quiet" };
        if (! palette->isDark)
            args.add ("--light");
        const auto run = runProgram (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (file ("cycle.png"));
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), kPlotViewSize * kPlotScale);
        ASSERT_EQ (image.getHeight(), kPlotViewSize * kPlotScale);

        // The window background in the corner, the panel above the bars at rest.
        EXPECT_LE (colourDistance (image.getPixelAt (0, 0), palette->background), 2);
        EXPECT_LE (colourDistance (image.getPixelAt (xAt (0.9), yAt (0.75)), palette->panel), 2);

        // The curve: its lowest point is where the attack ends, on the plot's bottom edge.
        const auto curve = pixelsNear (image, palette->accent, 24);
        ASSERT_FALSE (curve.empty());
        // A 20% attack reaches full depth, gain 0, at phase 0.2; the curve's lowest point must be
        // within a few pixels of it.
        EXPECT_NEAR (curve.back().x, xAt (0.2), 6);
        EXPECT_NEAR (curve.back().y, yAt (0.0), 4);
        // Where the cycle rests the curve runs along the top edge.
        EXPECT_LE (colourDistance (image.getPixelAt (xAt (0.8), yAt (1.0)), palette->accent), 24);

        // Bars in the middle of a bin: the output level where the gain is back at 1, the level
        // taken away just after the attack's end.
        const auto pass = palette->panel.overlaidWith (palette->meter.withAlpha (0.75f));
        const auto cut = palette->meter.darker (0.6f);
        const auto binMiddle = [] (int bin) { return (bin + 0.5) / BrevinAudioProcessor::kNumBins; };
        EXPECT_LE (colourDistance (image.getPixelAt (xAt (binMiddle (86)), yAt (0.25)), pass), 3);
        EXPECT_LE (colourDistance (image.getPixelAt (xAt (binMiddle (20)), yAt (0.3)), cut), 3);
        // No playhead or gain dot: the picture stands for the whole render.
        EXPECT_TRUE (pixelsNear (image, palette->playhead, 40).empty());
    }
}
} // namespace
