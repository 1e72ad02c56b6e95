#pragma once

#include <juce_core/juce_core.h>

// The Universal Category System's categories, by which sound libraries are catalogued: each CatID
// (a category and subcategory in short, "WATRBubl") with its full names ("WATER", "BUBBLES").
namespace UcsCatalogue
{
struct Entry
{
    juce::String catId, category, subCategory;

    juce::String categoryFull() const { return category + "-" + subCategory; } // "WATER-BUBBLES"
};

// By its CatID exactly, case and all, as the system asks; nullptr when there is none.
const Entry* find (const juce::String& catId);

// The CatIDs nearest to `text` in spelling, nearest first.
juce::StringArray nearest (const juce::String& text, int howMany = 3);

int size();
} // namespace UcsCatalogue
