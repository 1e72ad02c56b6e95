#pragma once

#include "VoiceSettings.h"
#include "VoiceStream.h"

#include <array>
#include <cstdint>

// One MIDI message of up to three bytes, at a sample of the block it comes with.
struct MidiEvent
{
    int sample = 0;
    uint8_t bytes[3] {};
};

// Eight voices played from MIDI as the plug-in's framework synthesiser plays them, without the
// framework: the same choice of a free voice, the same stealing, sustain and sostenuto pedals and
// all-notes-off, and a block split at its events as the framework splits it (no part shorter than 32
// samples after the first event), so a face built on it gives the plug-in's samples.
class VoiceBank
{
public:
    static constexpr int numVoices = 8;
    static constexpr int minimumSubBlock = 32;

    VoiceBank() = default;

    // As the plug-in is prepared: a rate that differs cuts every note at once; a rate of 0 or less
    // leaves the voices at theirs (44100 Hz until one is given).
    void setSampleRate (double newRate) noexcept;

    // Seeds voice i with seed + i, as the renderer seeds the plug-in's voices.
    void setSeed (int64_t seed) noexcept;

    // Replaces left and right (either may be null) with the next numSamples of every voice, taking
    // the events (sorted by sample, each in [0, numSamples)) where they fall. An event before the
    // block is skipped; one at or past its end is taken after the block.
    void render (float* left, float* right, int numSamples, const MidiEvent* events, int numEvents,
                 const VoiceSettings::Values& values) noexcept;

    // One message now, between blocks.
    void handle (const uint8_t* bytes, const VoiceSettings::Values& values) noexcept;

    // Every voice into its release (or silent at once), and the pedals up, on every channel.
    void allNotesOff (bool allowTailOff) noexcept;

    const VoiceStream& getVoice (int index) const noexcept { return voices[(size_t) index].stream; }
    bool isVoiceActive (int index) const noexcept { return voices[(size_t) index].isActive(); }

private:
    struct Voice
    {
        VoiceStream stream;
        int note = -1, channel = 0;
        uint32_t noteOnTime = 0;
        bool keyDown = false, sustainPedalDown = false, sostenutoPedalDown = false;

        bool isActive() const noexcept { return note >= 0; }
        bool isPlayingButReleased() const noexcept
        {
            return isActive() && ! (keyDown || sostenutoPedalDown || sustainPedalDown);
        }
        void clearCurrentNote() noexcept
        {
            note = -1;
            channel = 0;
        }
    };

    void renderVoices (float* left, float* right, int start, int numSamples,
                       const VoiceSettings::Values& values) noexcept;
    void noteOn (int channel, int note, float velocity, const VoiceSettings::Values& values) noexcept;
    void noteOff (int channel, int note) noexcept;
    void allNotesOff (int channel, bool allowTailOff) noexcept;
    void sustainPedal (int channel, bool down) noexcept;
    void sostenutoPedal (int channel, bool down) noexcept;
    void stopVoice (Voice& voice, bool allowTailOff) noexcept;
    Voice* findFreeVoice() noexcept;
    Voice& findVoiceToSteal (int note) noexcept;

    std::array<Voice, numVoices> voices;
    std::array<bool, 17> sustainPedalsDown {}; // by MIDI channel, 1 to 16
    uint32_t lastNoteOnCounter = 0;
    double sampleRate = 0.0;
};
