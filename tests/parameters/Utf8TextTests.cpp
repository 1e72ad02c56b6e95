/*
 * Checks Utf8Text in two ways: against the separate implementation in Utf8Reference over large
 * sets of byte sequences, and against a table of hand-picked cases with known answers. The sweeps
 * count their mismatches in a local counter and assert on it once at the end, so a broken
 * validator gives a short report instead of millions of lines. The last test covers reading
 * program arguments, which depends on the same validity rule.
 */
#include "Utf8Reference.h"
#include "parameters/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Passes the string's own size, so a zero byte counts as content and does not end the text.
bool validText (const std::string& bytes) { return Utf8Text::isValid (bytes.data(), bytes.size()); }
} // namespace

// Every sequence of one, two and three bytes against the definition; four-byte sequences over
// the byte values where the rules change (the exhaustive suite takes every one of them).
TEST (Utf8Text, AgreesWithTheDefinitionOnEveryShortSequence)
{
    size_t wrong = 0;
    unsigned char b[4];

    for (std::uint32_t n = 1; n <= 3; ++n)
        for (std::uint32_t k = 0; k < (1u << (8 * n)); ++k)
        {
            // The lowest byte of k comes first: k = 0xa9c3 with n = 2 gives the bytes c3 a9. A
            // failure message therefore shows the bytes in reverse order.
            for (std::uint32_t i = 0; i < n; ++i)
                b[i] = (unsigned char) (k >> (8 * i));

            // The order of the conditions matters: wrong goes up only on a mismatch, and on each
            // one, while the text is printed for the first ten alone.
            if (Utf8Text::isValid (b, n) != Utf8Reference::isValid (b, n) && wrong++ < 10)
                ADD_FAILURE() << "bytes " << std::hex << k << " of length " << n;
        }

    const unsigned char edges[] = { 0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf,
                                    0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee,
                                    0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xf7, 0xf8, 0xff };

    // 27 edge values in four positions make 531441 sequences, against more than four billion for
    // the full set.
    for (auto b0 : edges)
        for (auto b1 : edges)
            for (auto b2 : edges)
                for (auto b3 : edges)
                {
                    const unsigned char four[] = { b0, b1, b2, b3 };

                    if (Utf8Text::isValid (four, 4) != Utf8Reference::isValid (four, 4) && wrong++ < 10)
                        ADD_FAILURE()
                            << std::hex << (int) b0 << " " << (int) b1 << " " << (int) b2 << " " << (int) b3;
                }

    EXPECT_EQ (wrong, 0u);
}

// Every code point, encoded, is valid; cut short by a byte, it is not.
TEST (Utf8Text, TakesEveryScalarValueAndRefusesItCutShort)
{
    size_t wrong = 0;

    for (std::uint32_t c = 0; c <= 0x10ffff; ++c)
    {
        unsigned char b[4];
        const auto n = Utf8Reference::encode (c, b);
        const bool scalar = c < 0xd800 || c > 0xdfff;

        // Surrogates are encoded as well and must be refused. The n > 1 guard is needed because a
        // one-byte sequence cut by a byte is empty, and empty text is valid.
        if ((Utf8Text::isValid (b, n) != scalar || (n > 1 && Utf8Text::isValid (b, n - 1))) && wrong++ < 10)
            ADD_FAILURE() << "U+" << std::hex << c;
    }

    EXPECT_EQ (wrong, 0u);
}

TEST (Utf8Text, KnownCases)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool valid;
    };

    // Overlong forms spell a value in more bytes than it needs: c0 af carries the bits of 0x2f,
    // which fits in one byte. For f4 90 80 80 the bits add up to 0x100000 + 0x10000 = 0x110000,
    // one past the last code point.
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII with a zero byte", std::string ("a\0b", 3), true },
        { "U+00E9", "\xc3\xa9", true },
        { "U+20AC", "\xe2\x82\xac", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "a lead byte followed by ASCII", "\xc3(", false },
        { "a three-byte lead whose last byte is ASCII", "\xe2\x82(", false },
        { "a four-byte lead whose second-to-last byte is a lead", "\xf0\x90\xc3\xa9", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong U+07FF", "\xe0\x9f\xbf", false },
        { "overlong U+FFFF", "\xf0\x8f\xbf\xbf", false },
        { "surrogate U+D800", "\xed\xa0\x80", false },
        { "surrogate U+DFFF", "\xed\xbf\xbf", false },
        { "U+110000", "\xf4\x90\x80\x80", false },
        { "a lone continuation byte", "a\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "cut at the end", "abc\xe2\x82", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (validText (c.bytes), c.valid) << c.what;
}

// A program's arguments: UTF-8 names come through as the characters they are; one that is not
// UTF-8 refuses them all.
TEST (Utf8Text, ArgumentsAreReadAsUtf8)
{
    const char* good[] = { "blorbs-render", "-o", "pluie-\xc3\xa9t\xc3\xa9.wav" };
    const auto taken = Utf8Text::arguments (3, good);
    ASSERT_TRUE (taken.has_value());
    juce::StringArray expected;
    expected.add ("-o");
    expected.add (juce::String (juce::CharPointer_UTF8 ("pluie-\xc3\xa9t\xc3\xa9.wav")));
    EXPECT_EQ (*taken, expected);
    // Counts characters, not bytes: 6 for "pluie-", 3 for the accented word and 4 for ".wav",
    // though the name takes 15 bytes.
    EXPECT_EQ ((*taken)[1].length(), 13);

    const char* bad[] = { "blorbs-render", "-o", "a\xe2\x82(.wav" };
    EXPECT_FALSE (Utf8Text::arguments (3, bad).has_value());
}
