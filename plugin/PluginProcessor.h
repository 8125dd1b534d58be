#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "BlockEngine.h"

// The plug-in's audio object: six parameters and their saved state, the tempo-locked ducking
// engine and the cycle telemetry that the editor draws.
class BrevinAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kNumBins = DuckEngine::kNumBins;

    BrevinAudioProcessor();
    ~BrevinAudioProcessor() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Brevin"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 validation rejects an unnamed program, so the VST3 program list alone names it.
    const juce::String getProgramName (int) override { return wrapperType == wrapperType_VST3 ? "Default" : ""; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;

    // The engine's cycle position in [0, 1), for tests and tools.
    double currentPhase() const noexcept { return engineState.phase; }
    float currentGain() const noexcept { return static_cast<float> (engineState.smoothedGain); }

private:
    std::atomic<float>* rateParam = nullptr;
    std::atomic<float>* depthParam = nullptr;
    std::atomic<float>* attackParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;
    std::atomic<float>* shapeParam = nullptr;
    std::atomic<float>* onParam = nullptr;

    // Engine state: audio thread only. The phase, the smoothed gain and the running peaks of the
    // bin the phase is in live in engineState; the smoother's coefficient in blockEngine.
    double sampleRate = 44100.0;
    double lastBpm = 120.0;
    DuckEngine::BlockState engineState;
    DuckEngine::BlockEngine blockEngine;
    DuckEngine::CycleShapeCache cycleShape;

public:
    // Cycle telemetry, written by the audio thread and read field by field by the duck view.
    // A frame may mix values of two blocks; the next frame corrects it.
    std::atomic<float> outputPeaks[kNumBins] {};
    std::atomic<float> inputPeaks[kNumBins] {};
    std::atomic<float> displayPhase { 0.0f };
    std::atomic<float> displayGain { 1.0f };
    std::atomic<bool> displayPlaying { false };

private:
    double standaloneBpm = 120.0;
    DuckEngine::PositionTracker positionTracker;

public:
    // True exactly while setStateInformation replaces the parameters; the editor drops the
    // feedback lines that the restore causes. Atomic because some hosts restore off the
    // message thread.
    std::atomic<bool> isRestoringState { false };

private:
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                   "the telemetry must never block the audio thread");

    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevinAudioProcessor)
};
