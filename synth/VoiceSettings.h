#pragma once

#include "Envelope.h"
#include "VoiceSnapshot.h"

#include <array>

// The plain settings a voice's stream takes, made from the parameters' values in the table's order.
namespace VoiceSettings
{
using Values = std::array<float, parameterTable.size()>;

// The 18 settings read at the start of every render call.
VoiceSnapshot snapshotOf (const Values& values) noexcept;

// The envelope settings read at note start.
Envelope::Parameters modEnvelopeOf (const Values& values) noexcept;
Envelope::Parameters volEnvelopeOf (const Values& values) noexcept;

// The table's defaults.
Values defaults() noexcept;
} // namespace VoiceSettings
