#include "StateTake.h"

#include "FloatWavFile.h"
#include "TakeText.h"
#include "library/blorbs.h"
#include "parameters/ParameterTable.h"
#include "parameters/PluginState.h"

#include <string>

std::vector<uint8_t> StateTake::wavFile (const Take& take, const float* left, const float* right,
                                         int64_t frames)
{
    static constexpr const char* version = BLORBS_VERSION; // the plug-in's too
    std::vector<float> defaults;

    for (const auto& entry : parameterTable)
        defaults.push_back (entry.defaultValue);

    TakeText::Provenance provenance;
    provenance.version = version;
    provenance.seed = take.seed;
    provenance.settings = TakeText::changedSettings (take.values, defaults);
    provenance.arguments = "--rate " + TakeText::optionNumber (take.sampleRate) + " --block "
                           + std::to_string (take.blockSize) + " --channels 2 --velocity 100 --hold "
                           + TakeText::optionNumber (take.holdSeconds) + " --length "
                           + TakeText::optionNumber (take.lengthSeconds) + " --format wav32f --seed "
                           + std::to_string (take.seed);
    provenance.state = PluginState::written (take.values);

    FloatWavFile::Text text;
    text.description = TakeText::describe (version, {}, take.seed);

    for (const auto& line : TakeText::commentLines (provenance))
        text.codingHistory += line + "\r\n";

    text.ixml = TakeText::ixml (TakeText::defaultLibraryFields, text.description);
    const float* channels[] = { left, right };
    return FloatWavFile::bytes (channels, 2, frames, take.sampleRate, text);
}
