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
    EXPECT_GT (UcsCatalogue::size(), 600);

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
