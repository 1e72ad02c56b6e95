#include "BlorbsSound.h"

bool BlorbsSound::appliesToNote (int) { return true; }

bool BlorbsSound::appliesToChannel (int) { return true; }
