// Offline render speed: brevin-render's whole path (decoding, the processor, encoding) on a
// 3-minute stereo 48 kHz 24-bit WAV. The counter x_real_time is seconds of audio rendered per
// second of wall time (file writes included).
#include "AudioFileWriter.h"
#include "Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kSeconds = 180;

// The input file, written once for all runs and removed at exit.
struct ThreeMinuteFile
{
    ThreeMinuteFile()
    {
        constexpr int kChunk = 48000;
        juce::AudioBuffer<float> chunk (2, kChunk);
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kChunk; ++i)
                chunk.setSample (c, i, random.nextFloat() - 0.5f);

        std::unique_ptr<juce::OutputStream> stream (file.getFile().createOutputStream());
        juce::WavAudioFormat wav;
        const auto writer = BrevinRender::createWriter (wav, stream, kSampleRate, 2, 24);
        for (int s = 0; s < kSeconds * static_cast<int> (kSampleRate) / kChunk; ++s)
            writer->writeFromAudioSampleBuffer (chunk, 0, kChunk);
    }

    juce::TemporaryFile file { ".wav" };
};

void RenderThreeMinutesStereo (benchmark::State& state)
{
    static const ThreeMinuteFile input;
    const juce::TemporaryFile output (".wav");

    BrevinRender::RenderSettings settings;
    settings.input = input.file.getFile();
    settings.output = output.getFile();
    settings.bpm = 128.0;
    settings.blockSize = static_cast<int> (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (BrevinRender::renderFile (settings));

    state.counters["x_real_time"] = benchmark::Counter (kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (RenderThreeMinutesStereo)
    ->Arg (64)
    ->Arg (512)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3)
    ->UseRealTime();
