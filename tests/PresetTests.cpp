// The factory bank: values a host can set exactly, names a user can type, and the states the
// build writes from it.
#include "EngineTestSupport.h"
#include "FactoryPresets.h"
#include "PresetFiles.h"
#include "StateHarness.h"

#include <gtest/gtest.h>

#include <set>

using namespace TestSupport;

namespace
{
// Same order as tableValues, so kIds[i] names the parameter of expected[i].
constexpr const char* kIds[] { "duckrate", "duckdepth", "duckattack", "duckrelease", "duckshape", "duckon" };

std::vector<float> tableValues (const FactoryPresets::Preset& p)
{
    return { static_cast<float> (p.rate), p.depth, p.attack, p.release, p.shape, p.on ? 1.0f : 0.0f };
}

void expectValues (BrevinAudioProcessor& processor, const FactoryPresets::Preset& preset)
{
    const auto expected = tableValues (preset);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (rawParam (processor, kIds[i]), expected[i], 1.0e-6f) << preset.name << " " << kIds[i];
}
} // namespace

// Between 8 and 12 presets, all five rate indexes 0 to 4, shapes of both signs (0 counts as
// neither), and names and slugs without duplicates.
TEST (FactoryBank, CoversEveryRateAndBothShapesWithUniqueNames)
{
    const auto& bank = FactoryPresets::kBank;
    EXPECT_GE (bank.size(), 8u);
    EXPECT_LE (bank.size(), 12u);

    std::set<int> rates;
    std::set<juce::String> names, slugs;
    bool early = false, late = false;
    for (const auto& preset : bank)
    {
        rates.insert (preset.rate);
        // Lowercased so that names differing only in case count as one, as find matches them.
        names.insert (juce::String (preset.name).toLowerCase());
        slugs.insert (FactoryPresets::slug (preset));
        early = early || preset.shape > 0.0f;
        late = late || preset.shape < 0.0f;
        EXPECT_TRUE (juce::String (preset.name).trim().isNotEmpty() && juce::String (preset.use).isNotEmpty());
    }
    EXPECT_EQ (rates, (std::set<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (early && late);
    EXPECT_EQ (names.size(), bank.size());
    EXPECT_EQ (slugs.size(), bank.size());
    EXPECT_EQ (FactoryPresets::slug (bank.back()), "late-bloom");
    // find matches ignoring case and then slug gives the lowercase, hyphen-joined form; the
    // dereference expects the name to be found.
    EXPECT_EQ (FactoryPresets::slug (*FactoryPresets::find ("whole-bar breath")), "whole-bar-breath");
}

TEST (FactoryBank, NamesMatchIgnoringCaseAndSurroundingSpaces)
{
    const std::pair<const char*, const char*> cases[] {
        { "Quarter Pump", "Quarter Pump" },
        { "quarter pump", "Quarter Pump" },
        { " HALF-NOTE SWELL  ", "Half-Note Swell" },
        { "Quarter", nullptr },
        { "QuarterPump", nullptr },
        { "", nullptr },
    };
    for (const auto& [typed, expected] : cases)
    {
        const auto* found = FactoryPresets::find (typed);
        // EXPECT_STREQ passes on two null pointers, so the cases that expect no match check that
        // find returned null.
        EXPECT_STREQ (found != nullptr ? found->name : nullptr, expected) << typed;
    }
}

// Every value lies on its parameter's step, so a host that sets it, or a restore of the stored
// state, lands exactly on the table; and the stored state saves back byte for byte.
TEST (FactoryBank, EachStoredStateRestoresTheTableAndSavesBackUnchanged)
{
    // Each preset is checked three ways: applied through the parameter tree, restored from its
    // stored state, and saved back from that restore.
    for (const auto& preset : FactoryPresets::kBank)
    {
        BrevinAudioProcessor set;
        FactoryPresets::apply (preset, set.apvts);
        expectValues (set, preset);

        const auto stored = PresetFiles::processorState (preset);
        BrevinAudioProcessor restored;
        restored.setStateInformation (stored.getData(), static_cast<int> (stored.getSize()));
        expectValues (restored, preset);

        juce::MemoryBlock saved;
        restored.getStateInformation (saved);
        EXPECT_EQ (saved, stored) << preset.name;
    }
}

// What a careless host may hand the processor from a preset file: the whole .vstpreset, the
// file cut short, a component state cut inside the blob, or a blob that is not ours.
TEST (FactoryBank, DamagedPresetDataLeavesTheParametersAsTheyWere)
{
    // The dereference expects this name in the bank.
    const auto& preset = *FactoryPresets::find ("Late Bloom");
    const auto component = PresetFiles::vst3ComponentState (PresetFiles::processorState (preset));
    const auto file = PresetFiles::vstPresetFile (PresetFiles::vst3ClassId(), component);
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Preset"), foreign);

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "whole file", file },
        { "file cut in the state", juce::MemoryBlock (file.getData(), 120) },
        { "component state cut", juce::MemoryBlock (component.getData(), component.getSize() / 2) },
        { "foreign blob", foreign },
    };
    for (const auto& [name, data] : cases)
    {
        BrevinAudioProcessor p;
        // Two parameters are moved off their defaults so that a rejected load which reset the
        // processor would also show as a change.
        setParam (p, "duckrate", 4.0f);
        setParam (p, "duckdepth", 0.33f);
        const auto before = StateHarness::rawValues (p);
        p.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_EQ (StateHarness::rawValues (p), before) << name;
    }
}

// The manual's table and pictures are written by hand and by scripts/draw-preset-pictures.sh;
// they must follow the bank when it changes.
TEST (FactoryBank, TheManualListsEveryPresetWithItsValuesAndPicture)
{
    const juce::File docs (BREVIN_DOCS_DIR);
    const auto manual = docs.getChildFile ("manual.md").loadFileAsString();
    // Takes the text after the heading up to the next second-level heading; an empty section means
    // the heading is missing.
    const auto section =
        manual.fromFirstOccurrenceOf ("## Factory presets", false, false).upToFirstOccurrenceOf ("\n## ", false, false);
    ASSERT_TRUE (section.isNotEmpty());

    // Position in this list is the rate index: 0 is 1/1, 4 is 1/16.
    const juce::StringArray rates { "1/1", "1/2", "1/4", "1/8", "1/16" };
    size_t row = 0;
    for (const auto& line : juce::StringArray::fromLines (section))
    {
        // Only rows starting with a bold name are checked; rows holding <br> are skipped and take
        // no bank entry.
        if (! line.startsWith ("| **") || line.contains ("<br>"))
            continue;
        // Checked before indexing so a surplus row stops the test instead of reading past the
        // bank.
        ASSERT_LT (row, FactoryPresets::kBank.size()) << line;
        const auto& preset = FactoryPresets::kBank[row++];
        // The text before the first bar is cells[0], so the name sits in cells[1] and the use in
        // cells[7].
        auto cells = juce::StringArray::fromTokens (line, "|", "");
        cells.trim();
        SCOPED_TRACE (line.toStdString());
        EXPECT_EQ (cells[1], "**" + juce::String (preset.name) + "**");
        EXPECT_EQ (rates.indexOf (cells[2]), preset.rate);
        // The manual gives depth in percent: 50 becomes 0.5.
        EXPECT_FLOAT_EQ (cells[3].getFloatValue() / 100.0f, preset.depth);
        EXPECT_FLOAT_EQ (cells[4].getFloatValue(), preset.attack);
        EXPECT_FLOAT_EQ (cells[5].getFloatValue(), preset.release);
        EXPECT_FLOAT_EQ (cells[6].getFloatValue(), preset.shape);
        EXPECT_TRUE (cells[7].startsWith (preset.use));

        // For example presets/late-bloom.png, which the section must link and the docs folder must
        // hold.
        const auto picture = "presets/" + FactoryPresets::slug (preset) + ".png";
        EXPECT_TRUE (section.contains ("(" + picture + ")")) << picture;
        EXPECT_TRUE (docs.getChildFile (picture).existsAsFile()) << picture;
    }
    // Equal to the bank size, so no preset is left out of the table.
    EXPECT_EQ (row, FactoryPresets::kBank.size());
}
