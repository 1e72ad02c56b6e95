// Every sequence of four bytes through the UTF-8 validator, against the definition.
#include "../Utf8Reference.h"
#include "parameters/Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

TEST (Utf8TextExhaustive, AgreesWithTheDefinitionOnEveryFourByteSequence)
{
    // Which sequences of one, two and three bytes are single characters, and which are valid text,
    // worked out once; a four-byte sequence is valid when its first character is and the rest is.
    std::vector<bool> one (1u << 8), two (1u << 16), three (1u << 24), validTwo (1u << 16),
        validThree (1u << 24);

    for (std::uint32_t k = 0; k < (1u << 24); ++k)
    {
        const unsigned char b[] = { (unsigned char) k, (unsigned char) (k >> 8), (unsigned char) (k >> 16) };
        three[k] = Utf8Reference::isOneCharacter (b, 3);
        validThree[k] = Utf8Reference::isValid (b, 3);

        if (k < (1u << 16))
        {
            two[k] = Utf8Reference::isOneCharacter (b, 2);
            validTwo[k] = Utf8Reference::isValid (b, 2);
        }

        if (k < (1u << 8))
            one[k] = Utf8Reference::isOneCharacter (b, 1);
    }

    std::atomic<std::uint64_t> wrong { 0 };
    std::atomic<std::uint32_t> nextLead { 0 };
    std::vector<std::thread> workers (std::max (1u, std::thread::hardware_concurrency()));

    for (auto& worker : workers)
        worker = std::thread (
            [&]
            {
                for (std::uint32_t b0; (b0 = nextLead++) < 256;)
                    for (std::uint32_t rest = 0; rest < (1u << 24); ++rest)
                    {
                        const auto k = b0 | (rest << 8);
                        const unsigned char b[] = { (unsigned char) k, (unsigned char) (k >> 8),
                                                    (unsigned char) (k >> 16), (unsigned char) (k >> 24) };
                        const bool expected =
                            (one[b0] && validThree[k >> 8]) || (two[k & 0xffff] && validTwo[k >> 16])
                            || (three[k & 0xffffff] && one[k >> 24]) || Utf8Reference::isOneCharacter (b, 4);

                        if (Utf8Text::isValid (b, 4) != expected)
                            ++wrong;
                    }
            });

    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (wrong.load(), 0u);
}
