/*
 * Checks BrevinAudioProcessor the way a host meets it: its name, MIDI flags, buses and six
 * parameters against the kParams table, then how it saves and restores state. State tests either
 * take blobs from getStateInformation through stateOf or build them by hand with blobOf, and feed
 * them to setStateInformation. They then compare raw parameter values, or whole saved blobs, so a
 * rejected blob shows as an unchanged stateOf. setNonDefaults first moves every parameter off its
 * default, which lets a restore that resets values be told apart from one that leaves them alone.
 * Bus layouts are checked case by case, and DenormalGuard is checked to set the flush bit only for
 * its own lifetime.
 */
#include "DenormalGuard.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace TestSupport;

namespace
{
// One expected parameter: the ID and display name a host reads, and the range start, end, interval
// and default in the parameter's own units (for duckrate, the choice index).
struct ParamRow
{
    const char* id;
    const char* name;
    float min, max, step, defaultValue;
};

// The parameters in the order hosts see them.
const ParamRow kParams[] = {
    { "duckrate", "Rate", 0.0f, 4.0f, 1.0f, 2.0f },      { "duckdepth", "Depth", 0.0f, 1.0f, 0.01f, 0.8f },
    { "duckattack", "Attack", 0.5f, 20.0f, 0.1f, 2.0f }, { "duckrelease", "Release", 5.0f, 95.0f, 0.5f, 45.0f },
    { "duckshape", "Shape", -1.0f, 1.0f, 0.01f, -0.4f }, { "duckon", "On/Off", 0.0f, 1.0f, 1.0f, 1.0f },
};

// The processor's state as it would be saved right now; the tests detect any change of state by
// comparing two of these blocks byte for byte.
juce::MemoryBlock stateOf (BrevinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Moves all six parameters away from their kParams defaults (rate to index 4, 1/16, and on/off to
// off), so both a reset to defaults and a restored value show up in the tests that follow.
void setNonDefaults (BrevinAudioProcessor& p)
{
    setParam (p, "duckrate", 4.0f);
    setParam (p, "duckdepth", 0.35f);
    setParam (p, "duckattack", 7.3f);
    setParam (p, "duckrelease", 62.5f);
    setParam (p, "duckshape", 0.61f);
    setParam (p, "duckon", 0.0f);
}

// The framework's XML blob: magic, byte count, text, terminating zero.
juce::MemoryBlock blobOf (const juce::String& xmlText, std::optional<int> declaredCount = {},
                          juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    const auto utf8 = xmlText.toRawUTF8();
    // The header holds the UTF-8 byte length, not the character count; a declaredCount replaces it
    // so a test can state a wrong size (zero, negative or far too large).
    const auto length = static_cast<int> (std::strlen (utf8));
    out.writeInt (static_cast<int> (magic));
    // MemoryOutputStream writes ints little-endian, the order the round-trip test reads the magic
    // back with littleEndianInt.
    out.writeInt (declaredCount.value_or (length));
    out.write (utf8, static_cast<size_t> (length));
    // The terminating zero follows the text and is not counted in the header's byte count.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A well-formed tree that sets only depth to 0.25 and rate to index 3; tests look for depth at
// 0.25 because it is far from the 0.8 default.
const char* kValidTree = R"(<?xml version="1.0" encoding="UTF-8"?>
<Brevin><PARAM id="duckdepth" value="0.25"/><PARAM id="duckrate" value="3.0"/></Brevin>)";
} // namespace

TEST (Processor, ReportsItsIdentityAndParametersAsAHostSeesThem)
{
    BrevinAudioProcessor p;
    EXPECT_EQ (p.getName(), "Brevin");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);

    const auto& params = p.getParameters();
    // Sizes are compared first so the loop can index kParams by the host's parameter index without
    // running past the table.
    ASSERT_EQ (params.size(), static_cast<int> (std::size (kParams)));
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = kParams[i];
        SCOPED_TRACE (row.id);
        // Every parameter must be a RangedAudioParameter, the choice and bool ones included,
        // because the range checks below read getNormalisableRange.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (64), row.name);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The live value of a fresh instance and, on the next line, the declared default must both
        // equal the table's default.
        EXPECT_FLOAT_EQ (rawParam (p, row.id), row.defaultValue);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
    }

    auto* rate = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("duckrate"));
    ASSERT_NE (rate, nullptr);
    EXPECT_EQ (rate->choices, (juce::StringArray { "1/1", "1/2", "1/4", "1/8", "1/16" }));
    // Index 2 of these five choices, matching duckrate's default of 2.0 in kParams.
    EXPECT_EQ (rate->getCurrentChoiceName(), "1/4");
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p.apvts.getParameter ("duckon")), nullptr);
}

TEST (ProcessorState, RoundTripsEveryParameterIntoAFreshInstance)
{
    BrevinAudioProcessor source;
    setNonDefaults (source);
    const auto blob = stateOf (source);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // More than the 8 header bytes plus the terminating zero, so at least one byte of text is
    // present.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The last byte is the same terminating zero that blobOf appends after the text.
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Brevin"));
    // Six children, as many as there are parameters in kParams, so every parameter is saved and
    // not only the changed ones.
    EXPECT_EQ (xml->getNumChildElements(), 6);

    BrevinAudioProcessor restored;
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    for (const auto& row : kParams)
        EXPECT_FLOAT_EQ (rawParam (restored, row.id), rawParam (source, row.id)) << row.id;
    // The flag raised during the restore (see FlagsTheRestoreWhileParametersChange) has to be
    // lowered again once setStateInformation returns.
    EXPECT_FALSE (restored.isRestoringState.load());

    // Saving overwrites the destination rather than appending to it.
    juce::MemoryBlock reused ("leftover bytes", 14);
    restored.getStateInformation (reused);
    // The 14 leftover bytes must be gone: the overwritten block equals a fresh save of the same
    // processor.
    EXPECT_EQ (reused, stateOf (restored));
}

TEST (ProcessorState, BadBlobsChangeNothing)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    // "eight bytes" is the header with no text; "zero count" and "negative count" keep valid text
    // but declare a size that cannot cover it; "other root" is well-formed XML under a different
    // tag.
    const Case cases[] = {
        { "other root", blobOf (R"(<Other><PARAM id="duckdepth" value="0.1"/></Other>)") },
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (blobOf (kValidTree).getData(), 8) },
        { "wrong magic", blobOf (kValidTree, {}, 0x12345678) },
        { "zero count", blobOf (kValidTree, 0) },
        { "negative count", blobOf (kValidTree, -5) },
        { "not xml", blobOf ("this is not xml at all") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BrevinAudioProcessor p;
        setNonDefaults (p);
        const auto before = stateOf (p);
        // Each case starts from non-default values, so a blob that got through would show up
        // either as its own values or as a reset.
        p.setStateInformation (c.blob.getData(), static_cast<int> (c.blob.getSize()));
        EXPECT_EQ (stateOf (p), before);
    }
}

TEST (ProcessorState, PartialTreesKeepAbsentParametersAndDefaultEmptyOrBadValues)
{
    BrevinAudioProcessor p;
    setNonDefaults (p);

    // Depth and rate given; a PARAM without a value returns attack to its default; a value that
    // is not a number is dropped the same way instead of reaching the audio as NaN; release,
    // shape and on/off are absent and keep their values.
    const auto blob = blobOf (R"(<Brevin><PARAM id="duckdepth" value="0.25"/><PARAM id="duckrate" value="3.0"/>)"
                              R"(<PARAM id="duckattack"/><PARAM id="duckshape" value="nan"/></Brevin>)");
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), 0.25f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckrate"), 3.0f);
    // 2.0 and -0.4 are the kParams defaults, not the 7.3 and 0.61 that setNonDefaults set, so the
    // valueless and NaN entries reset their parameters.
    EXPECT_FLOAT_EQ (rawParam (p, "duckattack"), 2.0f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckshape"), -0.4f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckrelease"), 62.5f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckon"), 0.0f);
}

TEST (ProcessorState, CountLargerThanTheBlobIsCutToTheBytesPresent)
{
    BrevinAudioProcessor p;
    // The header claims 100000 bytes while only the text and its zero follow; the restore still
    // reads the tree and applies depth 0.25.
    const auto blob = blobOf (kValidTree, 100000);
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), 0.25f);
}

TEST (ProcessorState, FlagsTheRestoreWhileParametersChange)
{
    BrevinAudioProcessor p;
    struct Spy : juce::AudioProcessorValueTreeState::Listener
    {
        BrevinAudioProcessor& proc;
        std::vector<bool> seen;
        explicit Spy (BrevinAudioProcessor& pr) : proc (pr) {}
        // Records, at each change of depth, whether the processor was restoring at that moment.
        void parameterChanged (const juce::String&, float) override { seen.push_back (proc.isRestoringState.load()); }
    } spy (p);
    p.apvts.addParameterListener ("duckdepth", &spy);

    const auto blob = blobOf (kValidTree);
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    setParam (p, "duckdepth", 0.5f);
    p.apvts.removeParameterListener ("duckdepth", &spy);

    // First entry from the restore, since kValidTree moves depth from 0.8 to 0.25; second from the
    // plain setParam afterwards.
    EXPECT_EQ (spy.seen, (std::vector<bool> { true, false }));
}

TEST (ProcessorState, StandaloneIgnoresStoredStateButStillSaves)
{
    // The wrapper type is taken up when a processor is constructed, so it is set just for p and
    // put back to undefined at once, before any later test builds a processor.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    BrevinAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto blob = blobOf (kValidTree);
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    // Depth is still at its 0.8 default, so the tree's 0.25 was not applied.
    EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), 0.8f);

    const auto saved = stateOf (p);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize())), nullptr);
}

TEST (ProcessorBuses, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        juce::Array<Set> ins, outs;
        bool accepted;
    };
    const Case cases[] = {
        { "mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "no input", {}, { Set::stereo() }, false },
        { "no output", { Set::stereo() }, {}, false },
        { "5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "disabled both", { Set::disabled() }, { Set::disabled() }, false },
    };

    BrevinAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.ins;
        layout.outputBuses = c.outs;
        // Only equal mono or equal stereo on both sides is accepted; a missing or disabled bus,
        // mixed widths and 5.1 are refused.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

// The block runs with denormals flushed whatever mode the host's thread is in, and the thread
// leaves the block in the mode it came with.
TEST (DenormalGuard, FlushesForTheBlockAndLeavesTheThreadsModeAsItWas)
{
    // A zero mask means DenormalGuard sets no bit on this processor, so there is nothing to test.
    if (DenormalGuard::kFlushMask == 0)
        GTEST_SKIP() << "JUCE's own guard on this processor";
    const auto original = DenormalGuard::read();
    // Both starting modes are tried: the guard must set the bit when it is clear and keep it when
    // it is already set.
    for (const bool hostFlushes : { false, true })
    {
        const auto mode = hostFlushes ? original | DenormalGuard::kFlushMask : original & ~DenormalGuard::kFlushMask;
        DenormalGuard::write (mode);
        {
            const DenormalGuard guard;
            EXPECT_EQ (DenormalGuard::read() & DenormalGuard::kFlushMask, DenormalGuard::kFlushMask);
            // volatile makes the multiply happen at run time under the guard's mode; FLT_MIN times
            // 0.5 is below the smallest normal float, so the result is 0 only when denormals are
            // flushed.
            volatile float smallest = std::numeric_limits<float>::min();
            EXPECT_EQ (smallest * 0.5f, 0.0f) << "a denormal result was not flushed";
        }
        // (MXCSR also holds sticky exception flags, which the flushed product sets.)
        EXPECT_EQ (DenormalGuard::read() & DenormalGuard::kFlushMask, mode & DenormalGuard::kFlushMask)
            << "host flushes: " << hostFlushes;
    }
    // Puts back the thread's starting mode, because the loop leaves the mode of its last case
    // behind.
    DenormalGuard::write (original);
}
