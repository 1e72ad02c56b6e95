#pragma once

// The parameter IDs: the one list that the layout, the voice, the editor and the tools name.
namespace ParameterIDs
{
inline constexpr const char* radius = "radius";
inline constexpr const char* radiusBW = "radiusBW";
inline constexpr const char* depth = "depth";
inline constexpr const char* depthBW = "depthBW";
inline constexpr const char* pitchRise = "pitchRise";
inline constexpr const char* rate = "rate";
inline constexpr const char* rateBW = "rateBW";
inline constexpr const char* brightness = "brightness";
inline constexpr const char* width = "width";
inline constexpr const char* field = "field";
inline constexpr const char* secondaryEvent = "secondaryEvent";
inline constexpr const char* modAttack = "modAttack";
inline constexpr const char* modDecay = "modDecay";
inline constexpr const char* modSustain = "modSustain";
inline constexpr const char* modRelease = "modRelease";
inline constexpr const char* modAmount = "modAmount";
inline constexpr const char* maxBlorbs = "maxBlorbs";
inline constexpr const char* masterVol = "masterVol";
inline constexpr const char* volAttack = "volAttack";
inline constexpr const char* volDecay = "volDecay";
inline constexpr const char* volSustain = "volSustain";
inline constexpr const char* volRelease = "volRelease";
inline constexpr const char* secondaryProb = "secondaryProb";
inline constexpr const char* secondaryDelay = "secondaryDelay";
inline constexpr const char* ampScale = "ampScale";
inline constexpr const char* phaseOffset = "phaseOffset";
} // namespace ParameterIDs
