#include "StateHarness.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer target: arbitrary bytes as a host's saved state, on one live processor that keeps
// running between inputs, as in a session where a host restores one project after another.
namespace
{
juce::ScopedJuceInitialiser_GUI* gJuce = nullptr;
BrevinAudioProcessor* gProcessor = nullptr;
} // namespace

// Both live until the process ends: libFuzzer leaves through exit(), where JUCE's own statics
// are already gone before static objects of ours would be destroyed.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    gJuce = new juce::ScopedJuceInitialiser_GUI();
    gProcessor = new BrevinAudioProcessor();
    gProcessor->prepareToPlay (48000.0, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto fault = StateHarness::restoreAndProcess (*gProcessor, data, size))
    {
        std::fprintf (stderr, "state fuzz fault: %s\n", fault->c_str());
        std::abort();
    }
    return 0;
}
