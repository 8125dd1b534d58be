/*
 * Stresses the processor with hostile input: fuzzed transport, parameters and buffers over
 * thousands of blocks, phases outside the unit range, a corpus of state blobs, deeply nested and
 * malformed XML, and stored values written as odd text. State blobs are built by xmlBlob around
 * chosen text and passed to setStateInformation. Each restore case uses a fresh processor, so a
 * refused blob leaves duckdepth at its default of 0.8 and an accepted one gives the stored 0.1.
 * The fuzz loop runs expectSaneAfterBlock after every block and stops at the first fatal failure.
 * The program name is also checked for each wrapper type.
 */
#include "EngineTestSupport.h"
#include "StateBlob.h"
#include "StateHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TestSupport;

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A blob in the framework's form around any text: magic, byte count, text, zero.
juce::MemoryBlock xmlBlob (const std::string& text)
{
    // MemoryOutputStream writes ints little-endian. The count covers the text only, not the
    // trailing zero byte.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Everything a host may rely on after any block, whatever the transport said.
void expectSaneAfterBlock (BrevinAudioProcessor& p, const juce::AudioBuffer<float>& in,
                           const juce::AudioBuffer<float>& out, int block)
{
    // Ducking only attenuates, so no output sample may be larger in magnitude than its input, even
    // when the input is 1e30.
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float y = out.getSample (c, i);
            // An ASSERT here returns only from this helper; the caller checks HasFatalFailure to
            // stop its loop.
            ASSERT_TRUE (std::isfinite (y)) << "block " << block << " channel " << c << " sample " << i;
            ASSERT_LE (std::abs (y), std::abs (in.getSample (c, i)))
                << "block " << block << " channel " << c << " sample " << i;
        }

    // The engine phase stays in [0, 1), while the shown phase and gain may reach 1 inclusive.
    ASSERT_GE (p.currentPhase(), 0.0) << "block " << block;
    ASSERT_LT (p.currentPhase(), 1.0) << "block " << block;
    const float shown = p.displayPhase.load();
    ASSERT_TRUE (shown >= 0.0f && shown <= 1.0f) << "block " << block << " shows phase " << shown;
    const float gain = p.displayGain.load();
    ASSERT_TRUE (gain >= 0.0f && gain <= 1.0f) << "block " << block << " shows gain " << gain;
    // In each bin the output peak lies between 0 and the input peak, and neither peak is NaN or
    // infinite.
    for (int b = 0; b < BrevinAudioProcessor::kNumBins; ++b)
    {
        const float inPeak = p.inputPeaks[b].load();
        const float outPeak = p.outputPeaks[b].load();
        ASSERT_TRUE (std::isfinite (inPeak) && std::isfinite (outPeak)) << "block " << block << " bin " << b;
        ASSERT_GE (outPeak, 0.0f) << "block " << block << " bin " << b;
        ASSERT_LE (outPeak, inPeak) << "block " << block << " bin " << b;
    }
}

template <typename T, size_t N>
T pick (juce::Random& random, const T (&values)[N])
{
    // nextInt (N) gives 0 to N - 1, and N is deduced from the array, so every entry can be drawn.
    return values[random.nextInt (static_cast<int> (N))];
}
} // namespace

TEST (TransportFuzz, HostileTransportKeepsOutputBoundedAndTelemetryValid)
{
    BrevinAudioProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    // The fixed seed makes the block number in a failure message reproducible.
    juce::Random random (0x0b5e55ed);
    juce::MidiBuffer midi;

    // The lists mix plausible values with zero, negatives, NaN, infinities, huge values and
    // subnormals; 4.9e-324 is the smallest positive double.
    const double tempos[] = { 0.0, -120.0, kNaN, kInf, -kInf, 1e300, 1e-300, 4.9e-324, 120.0, 999999.0, 1.0 };
    const double positions[] = { 0.0, -0.5, -1e9, kNaN, kInf, -kInf, 1e300, -1e-300, 4096.25, 1e15 + 0.5 };
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 8000.0, 1.0, 0.0, -48000.0, kNaN, kInf, 1e9 };
    const int blockSizes[] = { 0, 1, 2, 3, 17, 127, 256, 511, 1024, 4096 };
    double ppq = 0.0;

    p.prepareToPlay (48000.0, 256);
    for (int block = 0; block < 6000; ++block)
    {
        // About one block in 150 re-prepares with a possibly hostile rate and block size,
        // including 0 and NaN.
        if (random.nextInt (150) == 0)
            p.prepareToPlay (pick (random, sampleRates), pick (random, blockSizes));

        // The play head is absent for about one block in 12 and stopped for about one in 4.
        head.present = random.nextInt (12) != 0;
        head.playing = random.nextInt (4) != 0;
        // The tempo is hostile a quarter of the time, missing a quarter, and otherwise between 20
        // and 300.
        switch (random.nextInt (4))
        {
            case 0:
                head.bpm = pick (random, tempos);
                break;
            case 1:
                head.bpm.reset();
                break;
            default:
                head.bpm = 20.0 + random.nextDouble() * 280.0;
                break;
        }
        // The position is hostile or missing one time in five each, jumps one in five, and
        // otherwise advances 0.01 to 0.11 beats.
        switch (random.nextInt (5))
        {
            case 0:
                head.ppq = pick (random, positions);
                break;
            case 1:
                head.ppq.reset();
                break;
            case 2:
                // A jump also resets the running position, so later steps advance from the new
                // spot.
                head.ppq = ppq = random.nextDouble() * 64.0 - 16.0;
                break;
            default:
                head.ppq = ppq += 0.01 + random.nextDouble() * 0.1;
                break;
        }

        // Each parameter has a one-in-six chance per block of a random normalised value, set
        // through the same host-notifying call automation uses.
        for (auto* param : p.getParameters())
            if (random.nextInt (6) == 0)
                param->setValueNotifyingHost (random.nextFloat());

        const int numChannels = 1 + random.nextInt (3);
        const int numSamples = pick (random, blockSizes);
        juce::AudioBuffer<float> in (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                // One sample in 40 each is 1e30, the smallest float subnormal, or exact zero; the
                // rest are uniform in [-1, 1).
                const int kind = random.nextInt (40);
                in.setSample (c, i,
                              kind == 0   ? 1e30f
                              : kind == 1 ? std::numeric_limits<float>::denorm_min()
                              : kind == 2 ? 0.0f
                                          : random.nextFloat() * 2.0f - 1.0f);
            }
        // The block is processed in a copy, so the input stays as the bound for each output
        // sample.
        juce::AudioBuffer<float> out (in);
        p.processBlock (out, midi);

        expectSaneAfterBlock (p, in, out, block);
        if (HasFatalFailure())
            return;
    }
}

TEST (TransportFuzz, AnyPhaseMapsToABin)
{
    const double phases[] = { kNaN, kInf, -kInf, -1e300, -0.5, -1e-300, 0.0, 0.5, 0.999, 1.0, 1.5, 1e300 };
    for (const double phase : phases)
    {
        // Every input, including NaN, infinities and values at or above 1, must land in a valid
        // bin index.
        const int bin = DuckEngine::binForPhase (phase);
        EXPECT_TRUE (bin >= 0 && bin < DuckEngine::kNumBins) << phase << " gives bin " << bin;
    }
}

// Every file of the fuzzer's committed corpus, the real saved blob, the malformed seeds and the
// inputs that once found a fault, replayed through the fuzzer's own checks.
TEST (StateFuzzCorpus, EveryCorpusFileRestoresSafely)
{
    const juce::File corpus (BREVIN_STATE_CORPUS_DIR);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    // The minimum of 10 files keeps an empty or wrong directory from passing with no cases.
    ASSERT_GE (files.size(), 10) << corpus.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        BrevinAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        // restoreAndProcess returns a fault description or nothing; value_or supplies the text for
        // the failure message.
        const auto fault = StateHarness::restoreAndProcess (p, data.getData(), data.getSize());
        EXPECT_FALSE (fault.has_value()) << file.getFileName() << ": " << fault.value_or ("");
    }
}

// The seed restores six non-default values, and saving again gives identical bytes, so the saved
// format round-trips exactly.
TEST (StateFuzzCorpus, SavedBlobSeedIsWhatTheProcessorSaves)
{
    juce::MemoryBlock seed;
    ASSERT_TRUE (juce::File (BREVIN_STATE_CORPUS_DIR).getChildFile ("saved-nondefault.bin").loadFileAsData (seed));

    BrevinAudioProcessor p;
    p.setStateInformation (seed.getData(), static_cast<int> (seed.getSize()));
    EXPECT_FLOAT_EQ (rawParam (p, "duckrate"), 4.0f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), 0.35f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckattack"), 7.5f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckrelease"), 60.0f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckshape"), 0.5f);
    EXPECT_FLOAT_EQ (rawParam (p, "duckon"), 0.0f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (saved, seed);
}

// A corrupted blob nested a few hundred thousand levels deep is refused, without overflowing the
// stack of whichever thread the host restores on.
TEST (StateRestore, DeeplyNestedBlobIsRefusedWithoutOverflow)
{
    // 200000 nested elements wrap the parameter, so refusing the blob leaves duckdepth at its
    // default.
    std::string text ("<Brevin>");
    for (int i = 0; i < 200000; ++i)
        text += "<a>";
    for (int i = 0; i < 200000; ++i)
        text += "</a>";
    const auto blob = xmlBlob (text + R"(<PARAM id="duckdepth" value="0.1"/></Brevin>)");

    // A thread with a small stack, as some hosts give their worker threads.
    struct Restorer : juce::Thread
    {
        BrevinAudioProcessor& p;
        const juce::MemoryBlock& data;
        // The 512 KiB stack is far smaller than a recursive parse of this depth would need.
        Restorer (BrevinAudioProcessor& proc, const juce::MemoryBlock& b)
            : juce::Thread ("restore", 512 * 1024), p (proc), data (b)
        {
        }
        void run() override { p.setStateInformation (data.getData(), static_cast<int> (data.getSize())); }
    };

    BrevinAudioProcessor p;
    Restorer restorer (p, blob);
    ASSERT_TRUE (restorer.startThread());
    // The 60 s limit makes a hang fail the test instead of blocking it.
    ASSERT_TRUE (restorer.waitForThreadToExit (60000));
    EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), 0.8f);
}

TEST (ProgramName, OnlyTheVst3ProgramListGetsAName)
{
    using WrapperType = juce::AudioProcessor::WrapperType;
    const struct
    {
        WrapperType wrapper;
        const char* name;
    } cases[] = {
        { WrapperType::wrapperType_VST3, "Default" }, { WrapperType::wrapperType_LV2, "" },
        { WrapperType::wrapperType_Standalone, "" },  { WrapperType::wrapperType_AudioUnit, "" },
        { WrapperType::wrapperType_Undefined, "" },
    };
    for (const auto& c : cases)
    {
        // setTypeOfNextNewPlugin applies to the next processor constructed, and it is reset right
        // away so that no later processor picks up the wrapper.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        BrevinAudioProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (WrapperType::wrapperType_Undefined);
        // There is always one program; only its name depends on the wrapper.
        EXPECT_EQ (p.getNumPrograms(), 1);
        EXPECT_EQ (p.getProgramName (0), juce::String (c.name))
            << juce::AudioProcessor::getWrapperTypeDescription (c.wrapper);
    }
}

TEST (StateRestore, OnlyWellFormedUtf8WithinTheDepthLimitIsRestored)
{
    const std::string param = R"(<PARAM id="duckdepth" value="0.1"/>)";
    // Attribute values holding "/>" and ">" must not fool the depth count.
    std::string open, close;
    // kMaxDepth - 1 levels inside the root reach the limit exactly; one more element, such as the
    // <b> below, goes one over.
    for (int i = 0; i < StateBlob::kMaxDepth - 1; ++i)
    {
        open += "<a x='/>' y=\">\">";
        close += "</a>";
    }
    const struct
    {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        { "plain", "<Brevin>" + param + "</Brevin>", true },
        { "declaration, spaces and a trailing comment",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Brevin>\n " + param + "\n</Brevin>\n<!-- c -->", true },
        { "entities and character references",
          "<Brevin a=\"&amp;&lt;&gt;&quot;&apos;&#233;&#xE9;\">" + param + "</Brevin>", true },
        { "two- three- and four-byte characters",
          "<Brevin a=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\">" + param + "</Brevin>", true },
        { "nested to the limit", "<Brevin>" + param + open + close + "</Brevin>", true },
        { "one level too deep", "<Brevin>" + param + open + "<b></b>" + close + "</Brevin>", false },
        { "comments and CDATA do not nest", "<Brevin><!-- <a><a><a> --><![CDATA[<a><a>]]>" + param + "</Brevin>",
          true },
        { "closing tags in CDATA do not unnest",
          "<Brevin>" + param + open + "<![CDATA[</a></a>]]><b></b>" + close + "</Brevin>", false },
        { "unclosed root", "<Brevin>" + param, false },
        { "mismatched closing tag", "<Brevin>" + param + "</Other>", false },
        { "second root", "<Brevin>" + param + "</Brevin><Brevin/>", false },
        { "character reference cut off at the end", "<Brevin>" + param + "&#x", false },
        { "reference to character zero", "<Brevin>" + param + "&#0;</Brevin>", false },
        { "processing instruction in the content", "<Brevin><?\?>>" + param + "</Brevin>", false },
        { "a declaration in a comment is comment text",
          "<?xml version=\"1.0\"?><Brevin><!-- <?xml ?> -->" + param + "</Brevin>", true },
        { "a document type inside CDATA is text", "<Brevin><![CDATA[<!DOCTYPE x>]]>" + param + "</Brevin>", true },
        { "document type with an entity", "<!DOCTYPE Brevin [ <!ENTITY e \"x\"> ]><Brevin>" + param + "&e;</Brevin>",
          false },
        { "document type with an external entity",
          "<!DOCTYPE Brevin [ <!ENTITY e SYSTEM \"/etc/hostname\"> ]><Brevin>" + param + "&e;</Brevin>", false },
        { "entity never declared", "<Brevin>" + param + "&e;</Brevin>", false },
        { "element name outside ASCII", "<Brevin><\xc3\xa9/>" + param + "</Brevin>", true },
        { "repeated attribute", R"(<Brevin><PARAM id="duckdepth" value="0.1" value="0.7"/></Brevin>)", false },
        { "root named in another case", "<brevin>" + param + "</brevin>", false },
        { "text declaring Latin-1 is still read as UTF-8",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Brevin a=\"\xe9\">" + param + "</Brevin>", false },
        { "'<' in an attribute value", "<Brevin a=\"<\">" + param + "</Brevin>", false },
        { "0xff byte", "<Brevin a=\"\xff\">" + param + "</Brevin>", false },
        { "lone continuation byte", "<Brevin a=\"\x80\">" + param + "</Brevin>", false },
        { "overlong slash", "<Brevin a=\"\xc0\xaf\">" + param + "</Brevin>", false },
        { "surrogate", "<Brevin a=\"\xed\xa0\x80\">" + param + "</Brevin>", false },
        { "above U+10FFFF", "<Brevin a=\"\xf4\x90\x80\x80\">" + param + "</Brevin>", false },
        { "cut-off sequence at the end", "<Brevin>" + param + "</Brevin>\xe2\x82", false },
    };
    for (const auto& c : cases)
    {
        const auto blob = xmlBlob (c.text);
        BrevinAudioProcessor p;
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        // Each case uses a fresh processor, so an accepted blob gives 0.1 and a refused one leaves
        // the default 0.8.
        EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), c.accepted ? 0.1f : 0.8f) << c.name;
    }
}

TEST (StateRestore, StoredValuesAreReadAsNumbersWhateverTheirText)
{
    // Leading spaces, a plus sign and trailing units still give the leading number; 7 and -3 clamp
    // to 1 and 0; NaN, infinities, an overflowing exponent, words and empty text give the default
    // 0.8.
    const struct
    {
        const char* stored;
        float restored;
    } cases[] = {
        { "0.25", 0.25f }, { " +0.25", 0.25f }, { "0.25dB", 0.25f },      { "2.5e-1", 0.25f },
        { "nan", 0.8f },   { "-inf", 0.8f },    { "1e9147483649", 0.8f }, { "deep", 0.8f },
        { "", 0.8f },      { "7", 1.0f },       { "-3", 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto blob =
            xmlBlob (std::string ("<Brevin><PARAM id=\"duckdepth\" value=\"") + c.stored + "\"/></Brevin>");
        BrevinAudioProcessor p;
        // Setting 0.5 first shows that unreadable text restores the default, not the value held
        // before.
        TestSupport::setParam (p, "duckdepth", 0.5f);
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_FLOAT_EQ (rawParam (p, "duckdepth"), c.restored) << '"' << c.stored << '"';

        // Saving and reloading must give the same value, so whatever the restore accepted is saved
        // back as a number it can read.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        BrevinAudioProcessor reloaded;
        reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_FLOAT_EQ (rawParam (reloaded, "duckdepth"), c.restored) << '"' << c.stored << '"';
    }
}
