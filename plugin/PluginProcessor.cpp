/*
 * Runs the tempo-locked ducking processor. The constructor caches a raw atomic pointer to each
 * parameter so that processBlock can read values without locks. prepareToPlay resets the engine
 * for the sample rate. processBlock reads the transport, resolves a cycle position, runs the block
 * engine and publishes telemetry atomics for the editor. State is saved as the framework's binary
 * XML and restored through StateBlob, which checks and rebuilds the tree before it replaces the
 * parameters.
 */
#include "PluginProcessor.h"

#include "DenormalGuard.h"
#include "ParameterIds.h"
#include "PluginEditor.h"
#include "StateBlob.h"

#include <cmath>

namespace
{
using APVTS = juce::AudioProcessorValueTreeState;
} // namespace

BrevinAudioProcessor::BrevinAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Brevin", createParameterLayout())
{
    // processBlock dereferences these pointers without null checks, so each ID here must also
    // appear in createParameterLayout.
    rateParam = apvts.getRawParameterValue (ParameterIds::kRate);
    depthParam = apvts.getRawParameterValue (ParameterIds::kDepth);
    attackParam = apvts.getRawParameterValue (ParameterIds::kAttack);
    releaseParam = apvts.getRawParameterValue (ParameterIds::kRelease);
    shapeParam = apvts.getRawParameterValue (ParameterIds::kShape);
    onParam = apvts.getRawParameterValue (ParameterIds::kOn);
}

APVTS::ParameterLayout BrevinAudioProcessor::createParameterLayout()
{
    using juce::ParameterID;
    using Range = juce::NormalisableRange<float>;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    // The rate names come from DuckEngine's table, so the choice count equals kNumRates; index 2
    // is the default.
    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        ParameterID { ParameterIds::kRate, 0 }, "Rate",
        juce::StringArray (DuckEngine::kRateNames, DuckEngine::kNumRates), 2));
    // The third range argument is the step, so host values snap to it; for example, depth moves in
    // 0.01 steps from 0 to 1.
    params.push_back (std::make_unique<juce::AudioParameterFloat> (ParameterID { ParameterIds::kDepth, 0 }, "Depth",
                                                                   Range (0.0f, 1.0f, 0.01f), 0.8f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (ParameterID { ParameterIds::kAttack, 0 }, "Attack",
                                                                   Range (0.5f, 20.0f, 0.1f), 2.0f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (ParameterID { ParameterIds::kRelease, 0 }, "Release",
                                                                   Range (5.0f, 95.0f, 0.5f), 45.0f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (ParameterID { ParameterIds::kShape, 0 }, "Shape",
                                                                   Range (-1.0f, 1.0f, 0.01f), -0.4f));
    params.push_back (
        std::make_unique<juce::AudioParameterBool> (ParameterID { ParameterIds::kOn, 0 }, "On/Off", true));
    return { params.begin(), params.end() };
}

juce::AudioProcessorEditor* BrevinAudioProcessor::createEditor()
{
    return new BrevinAudioProcessorEditor (*this);
}

bool BrevinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Input and output must share one layout, so mono in with stereo out is refused.
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void BrevinAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    // A non-finite or non-positive rate keeps the previous one (44100 at first), so the engine is
    // never prepared with zero.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;
    blockEngine.prepare (sampleRate);
    // The gain restarts at unity and the bin peaks are cleared, so the view shows nothing left
    // from before the reset.
    engineState.smoothedGain = 1.0;
    engineState.clearBinPeaks();
}

void BrevinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const DenormalGuard denormals;

    // Only channels that carry input are processed; any extra output channels are cleared at the
    // end of the block.
    const int numChannels = std::min (buffer.getNumChannels(), getTotalNumInputChannels());
    const int numSamples = buffer.getNumSamples();

    // Transport. A tempo that is not a positive number keeps the last good one; a position that
    // is not finite counts as absent, so the cycle free-runs.
    bool playing = false;
    bool synced = false;
    double position = 0.0;
    double tempo = lastBpm;

    if (isStandalone())
    {
        // A standalone instance always plays at standaloneBpm and is never synced, so its phase
        // free-runs.
        tempo = standaloneBpm;
        playing = true;
    }
    else if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto bpm = info->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                tempo = *bpm;
            if (info->getIsPlaying())
            {
                playing = true;
                if (const auto ppq = info->getPpqPosition(); ppq && std::isfinite (*ppq))
                {
                    synced = true;
                    position = *ppq;
                }
            }
        }
    }
    lastBpm = tempo;
    // The tracker resolves the position before use, and the advance after processing keeps it in
    // step by the block's sample count.
    position = positionTracker.resolve (synced, position, tempo);

    const float depth = depthParam->load (std::memory_order_relaxed);
    const float attack = attackParam->load (std::memory_order_relaxed);
    const float release = releaseParam->load (std::memory_order_relaxed);
    const float shape = shapeParam->load (std::memory_order_relaxed);
    // The bool parameter is stored as 0 or 1, and the 0.5 threshold turns it back into on or off.
    const bool on = onParam->load (std::memory_order_relaxed) >= 0.5f;
    const double beats = DuckEngine::beatsPerCycle (rateParam->load (std::memory_order_relaxed));

    // While synced, the phase is recomputed from the host position on every block, so it relocks
    // after a jump; otherwise it carries on from the engine's own phase.
    if (synced)
        engineState.phase = DuckEngine::phaseAtPosition (position, beats);

    // An empty block skips the engine, but the tracker and the telemetry are still updated.
    if (numSamples > 0)
        blockEngine.process (cycleShape.get (depth, attack, release, shape), on,
                             DuckEngine::phaseIncrement (tempo, beats, sampleRate), buffer.getArrayOfWritePointers(),
                             numChannels, numSamples, engineState, { outputPeaks, inputPeaks });

    positionTracker.advance (numSamples, tempo, sampleRate);

    displayPhase.store (static_cast<float> (engineState.phase), std::memory_order_relaxed);
    displayGain.store (currentGain(), std::memory_order_relaxed);
    displayPlaying.store (playing, std::memory_order_relaxed);

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);
}

void BrevinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void BrevinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A standalone instance always starts from the defaults.
    if (isStandalone())
        return;

    // Returns empty for a blob that fails to read, and the current parameters then stay as they
    // are.
    const auto state = StateBlob::restoredState (data, sizeInBytes, *this, apvts.state.getType());
    if (! state)
        return;

    // Flags the replacement so the editor drops the feedback lines that replaceState triggers.
    isRestoringState.store (true, std::memory_order_relaxed);
    apvts.replaceState (*state);
    isRestoringState.store (false, std::memory_order_relaxed);
}
