#include "VoiceBank.h"

#include <algorithm>

namespace
{
constexpr int channelOf (const uint8_t* bytes) noexcept
{
    return (bytes[0] & 0xf0) != 0xf0 ? (bytes[0] & 0x0f) + 1 : 0;
}
} // namespace

void VoiceBank::setSampleRate (double newRate) noexcept
{
    if (sampleRate == newRate)
        return;

    allNotesOff (0, false);
    sampleRate = newRate;

    for (auto& voice : voices)
        voice.stream.setSampleRate (newRate);
}

void VoiceBank::setSeed (int64_t seed) noexcept
{
    for (size_t i = 0; i < voices.size(); ++i)
        voices[i].stream.setSeed (seed + (int64_t) i);
}

void VoiceBank::render (float* left, float* right, int numSamples, const MidiEvent* events, int numEvents,
                        const VoiceSettings::Values& values) noexcept
{
    for (auto* channel : { left, right })
        if (channel != nullptr)
            std::fill (channel, channel + std::max (0, numSamples), 0.0f);

    const auto hasChannels = left != nullptr || right != nullptr;
    auto next = 0;

    while (next < numEvents && events[next].sample < 0)
        ++next;

    auto start = 0;
    auto remaining = numSamples;
    auto firstEvent = true;

    // A part of the block ends at an event unless it would be shorter than the smallest part, in which
    // case the event is taken where the part starts (the first event only at the block's very start).
    for (; remaining > 0; ++next)
    {
        if (next == numEvents)
        {
            if (hasChannels)
                renderVoices (left, right, start, remaining, values);

            return;
        }

        const auto toNextEvent = events[next].sample - start;

        if (toNextEvent >= remaining)
        {
            if (hasChannels)
                renderVoices (left, right, start, remaining, values);

            break;
        }

        if (toNextEvent < (firstEvent ? 1 : minimumSubBlock))
        {
            handle (events[next].bytes, values);
            continue;
        }

        firstEvent = false;

        if (hasChannels)
            renderVoices (left, right, start, toNextEvent, values);

        handle (events[next].bytes, values);
        start += toNextEvent;
        remaining -= toNextEvent;
    }

    for (; next < numEvents; ++next)
        handle (events[next].bytes, values);
}

void VoiceBank::renderVoices (float* left, float* right, int start, int numSamples,
                              const VoiceSettings::Values& values) noexcept
{
    const auto snapshot = VoiceSettings::snapshotOf (values);

    for (auto& voice : voices)
    {
        // A voice frees itself at the first call that finds it silent.
        if (! voice.stream.isSounding())
        {
            voice.clearCurrentNote();
            continue;
        }

        voice.stream.render (left != nullptr ? left + start : nullptr,
                             right != nullptr ? right + start : nullptr, numSamples, snapshot);
    }
}

void VoiceBank::handle (const uint8_t* bytes, const VoiceSettings::Values& values) noexcept
{
    const auto status = bytes[0] & 0xf0;
    const auto channel = channelOf (bytes);

    if (status == 0x90 && bytes[2] != 0)
        noteOn (channel, bytes[1], bytes[2] * (1.0f / 127.0f), values);
    else if (status == 0x80 || status == 0x90)
        noteOff (channel, bytes[1]);
    else if (status == 0xb0 && (bytes[1] == 123 || bytes[1] == 120))
        allNotesOff (channel, true);
    else if (status == 0xb0 && bytes[1] == 0x40)
        sustainPedal (channel, bytes[2] >= 64);
    else if (status == 0xb0 && bytes[1] == 0x42)
        sostenutoPedal (channel, bytes[2] >= 64);

    // Pitch wheel, pressure, other controllers and program changes change nothing in a voice.
}

void VoiceBank::stopVoice (Voice& voice, bool allowTailOff) noexcept
{
    voice.stream.noteOff (allowTailOff);

    if (! allowTailOff)
        voice.clearCurrentNote();
}

void VoiceBank::noteOn (int channel, int note, float velocity, const VoiceSettings::Values& values) noexcept
{
    for (auto& voice : voices)
        if (voice.note == note && voice.channel == channel)
            stopVoice (voice, true);

    auto* free = findFreeVoice();
    auto& voice = free != nullptr ? *free : findVoiceToSteal (note);

    if (voice.isActive())
        stopVoice (voice, false);

    voice.note = note;
    voice.channel = channel;
    voice.noteOnTime = ++lastNoteOnCounter;
    voice.keyDown = true;
    voice.sostenutoPedalDown = false;
    voice.sustainPedalDown = sustainPedalsDown[(size_t) channel];
    voice.stream.noteOn (velocity, VoiceSettings::modEnvelopeOf (values),
                         VoiceSettings::volEnvelopeOf (values));
}

void VoiceBank::noteOff (int channel, int note) noexcept
{
    for (auto& voice : voices)
    {
        if (voice.note != note || voice.channel != channel)
            continue;

        voice.keyDown = false;

        if (! (voice.sustainPedalDown || voice.sostenutoPedalDown))
            stopVoice (voice, true);
    }
}

void VoiceBank::allNotesOff (bool allowTailOff) noexcept { allNotesOff (0, allowTailOff); }

void VoiceBank::allNotesOff (int channel, bool allowTailOff) noexcept
{
    // Every voice the message reaches is stopped, sounding or not: its envelopes go into release.
    for (auto& voice : voices)
        if (channel <= 0 || voice.channel == channel)
            stopVoice (voice, allowTailOff);

    sustainPedalsDown.fill (false);
}

void VoiceBank::sustainPedal (int channel, bool down) noexcept
{
    if (down)
    {
        sustainPedalsDown[(size_t) channel] = true;

        for (auto& voice : voices)
            if (voice.channel == channel && voice.keyDown)
                voice.sustainPedalDown = true;

        return;
    }

    for (auto& voice : voices)
    {
        if (voice.channel != channel)
            continue;

        voice.sustainPedalDown = false;

        if (! (voice.keyDown || voice.sostenutoPedalDown))
            stopVoice (voice, true);
    }

    sustainPedalsDown[(size_t) channel] = false;
}

void VoiceBank::sostenutoPedal (int channel, bool down) noexcept
{
    for (auto& voice : voices)
    {
        if (voice.channel != channel)
            continue;

        if (down)
            voice.sostenutoPedalDown = true;
        else if (voice.sostenutoPedalDown)
            stopVoice (voice, true);
    }
}

VoiceBank::Voice* VoiceBank::findFreeVoice() noexcept
{
    for (auto& voice : voices)
        if (! voice.isActive())
            return &voice;

    return nullptr;
}

VoiceBank::Voice& VoiceBank::findVoiceToSteal (int note) noexcept
{
    // Reuse the oldest notes first; protect the lowest and the highest note unless they have been
    // released. Every voice is busy here, and no two started at the same count.
    Voice* low = nullptr;
    Voice* top = nullptr;
    std::array<Voice*, numVoices> byAge {};
    auto count = 0;

    for (auto& voice : voices)
    {
        auto at = count++;

        for (; at > 0 && voice.noteOnTime < byAge[(size_t) at - 1]->noteOnTime; --at)
            byAge[(size_t) at] = byAge[(size_t) at - 1];

        byAge[(size_t) at] = &voice;

        if (! voice.isPlayingButReleased())
        {
            if (low == nullptr || voice.note < low->note)
                low = &voice;

            if (top == nullptr || voice.note > top->note)
                top = &voice;
        }
    }

    if (top == low)
        top = nullptr;

    const auto unprotected = [&] (const Voice* v) { return v != low && v != top; };

    for (auto* v : byAge)
        if (v->note == note)
            return *v;

    for (auto* v : byAge)
        if (unprotected (v) && v->isPlayingButReleased())
            return *v;

    for (auto* v : byAge)
        if (unprotected (v) && ! v->keyDown)
            return *v;

    for (auto* v : byAge)
        if (unprotected (v))
            return *v;

    return top != nullptr ? *top : *low;
}
