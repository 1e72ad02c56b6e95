#include "DeliveryTarget.h"

const std::vector<DeliveryTarget>& DeliveryTarget::all()
{
    static const std::vector<DeliveryTarget> targets {
        { "ebu-r128", -23.0, -1.0, 0.5, "EBU R 128 (broadcast in Europe): -23 LUFS, -1 dBTP" },
        { "atsc-a85", -24.0, -2.0, 2.0, "ATSC A/85 (broadcast in the US): -24 LKFS, -2 dBTP" },
        { "game-console", -24.0, -1.0, 2.0,
          "Sony ASWG-R001 for console games: -24 LUFS +-2, true peak at most -1 dBTP" },
        { "game-mobile", -18.0, -1.0, 2.0,
          "ASWG-R001 for handheld and mobile games: -18 LUFS +-2, true peak at most -1 dBTP" },
        { "streaming", -14.0, -1.0, 1.0, "music streaming services' playback level: -14 LUFS, -1 dBTP" },
    };
    return targets;
}

const DeliveryTarget* DeliveryTarget::find (const juce::String& name)
{
    for (const auto& target : all())
        if (name == target.name)
            return &target;

    return nullptr;
}

juce::String DeliveryTarget::names()
{
    juce::StringArray list;

    for (const auto& target : all())
        list.add (target.name);

    return list.joinIntoString (", ");
}
