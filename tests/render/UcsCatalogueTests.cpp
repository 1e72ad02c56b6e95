// The Universal Category System's CatIDs.
#include "DeliveryTarget.h"
#include "OfflineRenderer.h"
#include "RenderJob.h"
#include "RenderScore.h"
#include "RenderToolFixture.h"
#include "TakeAnalysis.h"
#include "TakeReaders.h"
#include "TakeShaping.h"
#include "TakeWriter.h"
#include "TruePeakLimiter.h"
#include "UcsCatalogue.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterTable.h"
#include "processor/BlorbsAudioProcessor.h"

TEST (UcsCatalogue, KnowsEveryFactoryPresetsCatIdAndNamesTheNearest)
{
    for (const auto& preset : FactoryBank::presets())
    {
        const auto* entry = UcsCatalogue::find (preset.catId);
        ASSERT_NE (entry, nullptr) << preset.name << ": " << preset.catId;
        EXPECT_TRUE (entry->category == "WATER" || entry->category == "RAIN"
                     || entry->category == "LIQUID & MUD" || entry->category == "AMBIENCE")
            << preset.name;
        EXPECT_TRUE (preset.fxName.isNotEmpty() && preset.fxName.length() <= 25) << preset.name;
        EXPECT_FALSE (preset.fxName.containsChar ('_')) << preset.name;
        EXPECT_TRUE (preset.keywords.isNotEmpty()) << preset.name;
    }

    ASSERT_NE (UcsCatalogue::find ("WATRBubl"), nullptr);
    EXPECT_EQ (UcsCatalogue::find ("WATRBubl")->categoryFull(), "WATER-BUBBLES");
    EXPECT_EQ (UcsCatalogue::find ("LIQBubl")->categoryFull(), "LIQUID & MUD-BUBBLES");
    EXPECT_EQ (UcsCatalogue::find ("RAIN")->categoryFull(), "RAIN-GENERAL");
    EXPECT_EQ (UcsCatalogue::find ("watrbubl"), nullptr) << "the CatID's case is part of it";
    EXPECT_EQ (UcsCatalogue::nearest ("watrbubl")[0], "WATRBubl");
    EXPECT_EQ (UcsCatalogue::nearest ("WATRBub")[0], "WATRBubl");
    EXPECT_EQ (UcsCatalogue::nearest ("RAINWater")[0], "RAINWatr");
}

// UCS v8.2 (February 2023) has 753 CatIDs; these came with it or left with it.
TEST (UcsCatalogue, IsVersionEightPointTwo)
{
    EXPECT_EQ (UcsCatalogue::size(), 753);

    const struct
    {
        const char* catId;
        const char* categoryFull;
    } added[] = { { "WATRUndwtr", "WATER-UNDERWATER" },
                  { "FOODPour", "FOOD & DRINK-POUR" },
                  { "BOATUndwtr", "BOATS-UNDERWATER" },
                  { "AMBLake", "AMBIENCE-LAKESIDE" },
                  { "RAINInt", "RAIN-INTERIOR" } };

    for (const auto& c : added)
    {
        const auto* entry = UcsCatalogue::find (c.catId);
        ASSERT_NE (entry, nullptr) << c.catId;
        EXPECT_EQ (entry->categoryFull(), c.categoryFull);
    }

    EXPECT_EQ (UcsCatalogue::find ("MACHOffi"), nullptr);
    EXPECT_EQ (UcsCatalogue::nearest ("WATRUndrwtr")[0], "WATRUndwtr") << "the suggestion searches v8.2";
}

// The suggestions by Levenshtein distance (case aside; ties in the catalogue's order), on spellings
// where one edit more or less, or its kind, changes the order.
TEST (UcsCatalogue, SuggestsTheNearestByEditDistanceInOrder)
{
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "WATRBub", { "WATRBubl", "WATRTurb", "WATRFoun" } },  // one letter left out
        { "RAINWater", { "RAINWatr", "RAINClth", "RAINInt" } }, // one too many
        { "WATRUndrwtr", { "WATRUndwtr", "AMBUndwtr", "BOATUndwtr" } },
        { "AMBLak", { "AMBLake", "AMBPark", "AMBWar" } },
        { "RAINTin", { "RAINInt", "RAINConc", "RAIN" } }, // two letters swapped: two edits
        { "LIQBubbles", { "LIQBubl", "LIQSuct", "AIRBlow" } },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (UcsCatalogue::nearest (text), expected) << text;
}
