// Names a forgiving file system takes for one: case, composed and decomposed accents, mark order,
// trailing dots and spaces, in several scripts.
#include "NameFolding.h"

#include <gtest/gtest.h>

TEST (NameFolding, NamesOneFileSystemWouldMergeFoldAlike)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const std::pair<const char*, const char*> alike[] = {
        { "Take.WAV", "take.wav" },
        { "t.wav. . ", "t.wav" },
        { "\xc3\xa9t\xc3\xa9.wav", "e\xcc\x81te\xcc\x81.wav" },           // é composed, and e + U+0301
        { "\xc3\x84\xc3\x96\xc3\x9c", "a\xcc\x88o\xcc\x88u\xcc\x88" },    // ÄÖÜ, and äöü decomposed
        { "\xd0\x9f\xd0\xa3\xd0\x97\xd0\xab\xd0\xa0\xd0\xac", "\xd0\xbf\xd1\x83\xd0\xb7\xd1\x8b\xd1\x80\xd1\x8c" }, // ПУЗЫРЬ, пузырь
        { "\xe2\x84\xa6", "\xcf\x89" },                                   // the ohm sign is omega
        { "\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab" },       // 한 and its three jamo
        { "a\xcc\xa3\xcc\x81", "a\xcc\x81\xcc\xa3" },                     // dot below (220) and acute (230), either order
        { "\xe1\xba\xa5", "a\xcc\x82\xcc\x81" },                          // ấ: a, circumflex, acute
    };

    for (const auto& [a, b] : alike)
        EXPECT_EQ (NameFolding::fold (utf8 (a)), NameFolding::fold (utf8 (b))) << a << " / " << b;

    const std::pair<const char*, const char*> apart[] = {
        { "resume.wav", "r\xc3\xa9sum\xc3\xa9.wav" },      // an accent is not dropped
        { "a\xcc\x81\xcc\x81", "a\xcc\x81" },              // nor a mark repeated
        { "\xe6\xb3\xa1", "\xe6\xb3\xa2" },                // 泡 and 波
        { ".wav", "wav" },                                 // only trailing dots go
        { "\xf0\x9f\xab\xa7", "\xf0\x9f\xab\xa6" },        // two emoji
    };

    for (const auto& [a, b] : apart)
        EXPECT_NE (NameFolding::fold (utf8 (a)), NameFolding::fold (utf8 (b))) << a << " / " << b;

    EXPECT_EQ (NameFolding::fold ("Take.WAV. "), "take.wav");
}
