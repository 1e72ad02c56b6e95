#include "DeliveryTarget.h"

const std::vector<DeliveryTarget>& DeliveryTarget::all()
{
    static const std::vector<DeliveryTarget> targets {
        { "ebu-r128", -23.0, -1.0, 0.5, "EBU R 128, broadcast in Europe" },
        { "atsc-a85", -24.0, -2.0, 2.0, "ATSC A/85, broadcast in the US" },
        { "game-console", -24.0, -1.0, 2.0, "Sony's ASWG-R001, console games" },
        { "game-mobile", -18.0, -1.0, 2.0, "ASWG-R001, handheld and mobile games" },
        { "streaming", -14.0, -1.0, 0.0, "music streaming services' playback level" },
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
