// The C interface: arguments checked, statuses returned, nothing thrown across it.
#include "blorbs.h"

#include "BlorbsEngine.h"
#include "parameters/PluginState.h"
#include "parameters/PresetBank.h"
#include "parameters/StoredNumber.h"
#include "parameters/UntrustedXml.h"
#include "parameters/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

struct blorbs_engine
{
    blorbs_engine (double sampleRate, int64_t seed)
        : engine (sampleRate, seed)
    {
    }

    BlorbsEngine engine;
};

namespace
{
int indexOf (const char* id) noexcept
{
    if (id == nullptr)
        return -1;

    const auto* entry = findParameterEntry (id);
    return entry != nullptr ? (int) (entry - parameterTable.data()) : -1;
}

blorbs_status queue (blorbs_engine* e, int frame, const uint8_t* bytes, size_t size) noexcept
{
    if (e == nullptr || frame < 0)
        return BLORBS_ERROR_ARGUMENT;

    return e->engine.queue (frame, bytes, size) ? BLORBS_OK : BLORBS_ERROR_QUEUE_FULL;
}

bool isNote (int n) noexcept { return n >= 0 && n <= 127; }
} // namespace

extern "C"
{
    int blorbs_abi_version (void) { return BLORBS_ABI_VERSION; }

    const char* blorbs_version (void) { return BLORBS_VERSION; }

    const char* blorbs_status_text (blorbs_status status)
    {
        switch (status)
        {
            case BLORBS_OK:
                return "done";
            case BLORBS_ERROR_ARGUMENT:
                return "bad argument";
            case BLORBS_ERROR_UNKNOWN_PARAMETER:
                return "unknown parameter";
            case BLORBS_ERROR_OUT_OF_RANGE:
                return "value outside the parameter's range";
            case BLORBS_ERROR_UNKNOWN_PRESET:
                return "unknown preset";
            case BLORBS_ERROR_BAD_STATE:
                return "not a Blorbs state";
            case BLORBS_ERROR_QUEUE_FULL:
                return "too many events waiting";
            case BLORBS_ERROR_NO_MEMORY:
                return "out of memory";
        }

        return "unknown status";
    }

    blorbs_engine* blorbs_create (double sampleRate, int64_t seed)
    {
        if (! (sampleRate >= BlorbsEngine::lowestRate && sampleRate <= BlorbsEngine::highestRate))
            return nullptr;

        try
        {
            // The bank is read once here, so that loading a preset later allocates nothing.
            PresetBank::presets();
            return new blorbs_engine (sampleRate, seed);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    void blorbs_destroy (blorbs_engine* engine) { delete engine; }

    int blorbs_parameter_count (void) { return (int) parameterTable.size(); }

    blorbs_status blorbs_parameter_info_at (int index, blorbs_parameter_info* info)
    {
        if (info == nullptr || index < 0 || index >= (int) parameterTable.size())
            return BLORBS_ERROR_ARGUMENT;

        const auto& e = parameterTable[(size_t) index];
        info->id = e.id;
        info->name = e.name;
        info->panel_name = e.panelName;
        info->unit = e.unit[0] == ' ' ? e.unit + 1 : e.unit;
        info->kind = e.kind == ParameterEntry::Kind::integer   ? BLORBS_PARAMETER_INT
                     : e.kind == ParameterEntry::Kind::boolean ? BLORBS_PARAMETER_SWITCH
                                                               : BLORBS_PARAMETER_FLOAT;
        info->minimum = e.minimum;
        info->maximum = e.maximum;
        info->default_value = e.defaultValue;
        info->decimals = e.decimals;
        return BLORBS_OK;
    }

    int blorbs_parameter_index (const char* id) { return indexOf (id); }

    blorbs_status blorbs_set_parameter (blorbs_engine* e, const char* id, float value)
    {
        if (e == nullptr)
            return BLORBS_ERROR_ARGUMENT;

        const auto index = indexOf (id);

        if (index < 0)
            return BLORBS_ERROR_UNKNOWN_PARAMETER;

        if (! parameterTable[(size_t) index].holds (value))
            return BLORBS_ERROR_OUT_OF_RANGE;

        e->engine.parameters().set ((size_t) index, value);
        return BLORBS_OK;
    }

    blorbs_status blorbs_get_parameter (const blorbs_engine* e, const char* id, float* value)
    {
        if (e == nullptr || value == nullptr)
            return BLORBS_ERROR_ARGUMENT;

        const auto index = indexOf (id);

        if (index < 0)
            return BLORBS_ERROR_UNKNOWN_PARAMETER;

        *value = e->engine.parameters().valueOf ((size_t) index);
        return BLORBS_OK;
    }

    int blorbs_value_text (const char* id, float value, char* text, size_t size)
    {
        const auto index = indexOf (id);

        if (index < 0 || (text == nullptr && size > 0))
            return -1;

        try
        {
            const auto written = ValueText::format (parameterTable[(size_t) index], value);

            if (size > 0)
            {
                const auto kept = std::min (written.size(), size - 1);
                std::memcpy (text, written.data(), kept);
                text[kept] = 0;
            }

            return (int) written.size();
        }
        catch (...)
        {
            return -1;
        }
    }

    blorbs_status blorbs_read_value (const char* id, const char* typed, float* value)
    {
        if (typed == nullptr || value == nullptr)
            return BLORBS_ERROR_ARGUMENT;

        const auto index = indexOf (id);

        if (index < 0)
            return BLORBS_ERROR_UNKNOWN_PARAMETER;

        try
        {
            const auto read = ValueText::parse (parameterTable[(size_t) index], typed);

            if (! read)
                return BLORBS_ERROR_ARGUMENT;

            *value = *read;
            return BLORBS_OK;
        }
        catch (const std::bad_alloc&)
        {
            return BLORBS_ERROR_NO_MEMORY;
        }
    }

    size_t blorbs_save_state (const blorbs_engine* e, void* data, size_t size)
    {
        if (e == nullptr)
            return 0;

        try
        {
            // The plug-in's own block, byte for byte: what the plug-in would save holding these values.
            std::vector<float> values;

            for (size_t i = 0; i < parameterTable.size(); ++i)
                values.push_back (e->engine.parameters().valueOf (i));

            const auto block = PluginState::written (values);
            const auto total = block.size();

            if (data != nullptr && size >= total)
                std::memcpy (data, block.data(), total);

            return total;
        }
        catch (...)
        {
            return 0;
        }
    }

    int blorbs_preset_count (void) { return (int) PresetBank::presets().size(); }

    const char* blorbs_preset_name (int index)
    {
        const auto& bank = PresetBank::presets();
        return index >= 0 && index < (int) bank.size() ? bank[(size_t) index].name.c_str() : nullptr;
    }

    const char* blorbs_preset_slug (int index)
    {
        const auto& bank = PresetBank::presets();
        return index >= 0 && index < (int) bank.size() ? bank[(size_t) index].slug.c_str() : nullptr;
    }

    blorbs_status blorbs_load_preset (blorbs_engine* e, const char* nameOrSlug)
    {
        if (e == nullptr || nameOrSlug == nullptr)
            return BLORBS_ERROR_ARGUMENT;

        const auto* preset = PresetBank::find (nameOrSlug);

        if (preset == nullptr)
            return BLORBS_ERROR_UNKNOWN_PRESET;

        e->engine.parameters().applyPreset (preset->values);
        return BLORBS_OK;
    }

    blorbs_status blorbs_load_state (blorbs_engine* e, const void* data, size_t size)
    {
        if (e == nullptr || (data == nullptr && size > 0))
            return BLORBS_ERROR_ARGUMENT;

        try
        {
            // Applied to a copy, so a refused state changes nothing.
            const auto root = UntrustedXml::fromBinary (data, size);
            auto values = e->engine.parameters();

            if (! root || ! values.applyState (*root))
                return BLORBS_ERROR_BAD_STATE;

            e->engine.parameters() = values;
            return BLORBS_OK;
        }
        catch (const std::bad_alloc&)
        {
            return BLORBS_ERROR_NO_MEMORY;
        }
        catch (...)
        {
            return BLORBS_ERROR_BAD_STATE;
        }
    }

    blorbs_status blorbs_set_seed (blorbs_engine* e, int64_t seed)
    {
        if (e == nullptr)
            return BLORBS_ERROR_ARGUMENT;

        e->engine.setSeed (seed);
        return BLORBS_OK;
    }

    blorbs_status blorbs_note_on (blorbs_engine* e, int frame, int note, int velocity)
    {
        if (! isNote (note) || ! isNote (velocity))
            return BLORBS_ERROR_ARGUMENT;

        const uint8_t bytes[] = { 0x90, (uint8_t) note, (uint8_t) velocity };
        return queue (e, frame, bytes, 3);
    }

    blorbs_status blorbs_note_off (blorbs_engine* e, int frame, int note)
    {
        if (! isNote (note))
            return BLORBS_ERROR_ARGUMENT;

        const uint8_t bytes[] = { 0x80, (uint8_t) note, 0 };
        return queue (e, frame, bytes, 3);
    }

    blorbs_status blorbs_all_notes_off (blorbs_engine* e, int frame)
    {
        // Channel 0 in the bank's terms: every voice, whatever channel its note came on.
        if (e == nullptr || frame < 0)
            return BLORBS_ERROR_ARGUMENT;

        for (uint8_t channel = 0; channel < 16; ++channel)
        {
            const uint8_t bytes[] = { (uint8_t) (0xb0 | channel), 123, 0 };

            if (! e->engine.queue (frame, bytes, 3))
                return BLORBS_ERROR_QUEUE_FULL;
        }

        return BLORBS_OK;
    }

    blorbs_status blorbs_midi (blorbs_engine* e, int frame, const uint8_t* bytes, size_t size)
    {
        // A channel or system message with its data bytes; running status and system exclusive are not taken.
        if (bytes == nullptr || size == 0 || size > 3 || bytes[0] < 0x80)
            return BLORBS_ERROR_ARGUMENT;

        for (size_t i = 1; i < size; ++i)
            if (bytes[i] >= 0x80)
                return BLORBS_ERROR_ARGUMENT;

        return queue (e, frame, bytes, size);
    }

    blorbs_status blorbs_render (blorbs_engine* e, float* left, float* right, int frames)
    {
        if (e == nullptr || left == nullptr || frames < 0)
            return BLORBS_ERROR_ARGUMENT;

        e->engine.render (left, right, frames);
        return BLORBS_OK;
    }
}
