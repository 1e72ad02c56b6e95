#include "BlorbsSynthesiser.h"

#include <array>

juce::SynthesiserVoice* BlorbsSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                             int midiChannel, int midiNoteNumber) const
{
    constexpr int capacity = 64;

    if (voices.size() > capacity)
        return Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    // The same heuristics: reuse the oldest notes first; protect the lowest and the highest note
    // unless they have been released.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    std::array<juce::SynthesiserVoice*, capacity> usable {};
    auto count = 0;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        // Insertion by start time keeps voices that started together in voice order, as the
        // framework's repeated sort of a short list does.
        auto at = count++;

        for (; at > 0 && voice->wasStartedBefore (*usable[(size_t) at - 1]); --at)
            usable[(size_t) at] = usable[(size_t) at - 1];

        usable[(size_t) at] = voice;

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (top == low)
        top = nullptr;

    const auto first = usable.begin(), last = usable.begin() + count;
    const auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    for (auto it = first; it != last; ++it)
        if ((*it)->getCurrentlyPlayingNote() == midiNoteNumber)
            return *it;

    for (auto it = first; it != last; ++it)
        if (unprotected (*it) && (*it)->isPlayingButReleased())
            return *it;

    for (auto it = first; it != last; ++it)
        if (unprotected (*it) && ! (*it)->isKeyDown())
            return *it;

    for (auto it = first; it != last; ++it)
        if (unprotected (*it))
            return *it;

    return top != nullptr ? top : low;
}
