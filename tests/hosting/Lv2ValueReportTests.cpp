// The built LV2 as a lilv host sees it: after activation, and after every state restore (a preset),
// the plug-in reports each of its 26 parameters once on its output atom port.
#include "PresetSources.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    std::string uriOf (LV2_URID id) const
    {
        for (const auto& [uri, value] : ids)
            if (value == id)
                return uri;

        return {};
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, map };
};

constexpr int blockSize = 512;
const std::string pluginUri = BLORBS_LV2_URI;

// A host of its own: one world with the plug-in's and the presets' bundles, one instance, its ports.
struct LilvHost
{
    LilvHost()
    {
        // The built bundles, or installed ones named by the environment (the install test's).
        const auto bundle = [] (const char* variable, const char* built)
        {
            const auto* value = std::getenv (variable);
            return std::string (value != nullptr && *value != 0 ? value : built) + "/";
        };

        for (const auto& path : { bundle ("BLORBS_LV2_BUNDLE", BLORBS_LV2_BUNDLE),
                                  bundle ("BLORBS_PRESET_BUNDLE", BLORBS_PRESET_BUNDLE) })
        {
            auto* uri = lilv_new_file_uri (world, nullptr, path.c_str());
            lilv_world_load_bundle (world, uri);
            lilv_node_free (uri);
        }

        auto* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr)
            return;

        const auto maxBlock = map (LV2_BUF_SIZE__maxBlockLength),
                   minBlock = map (LV2_BUF_SIZE__minBlockLength),
                   sequenceSize = map (LV2_BUF_SIZE__sequenceSize), intType = map (LV2_ATOM__Int);
        options = { { LV2_OPTIONS_INSTANCE, 0, maxBlock, sizeof (int), intType, &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, minBlock, sizeof (int), intType, &minimumLength },
                    { LV2_OPTIONS_INSTANCE, 0, sequenceSize, sizeof (int), intType, &atomCapacity },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        optionsFeature.data = options.data();
        features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, 48000.0, features.data());

        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        audio.resize (numPorts, std::vector<float> (blockSize));
        controls.resize (numPorts, 0.0f);

        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* outputClass = lilv_new_uri (world, LV2_CORE__OutputPort);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);

            if (lilv_port_is_a (plugin, port, audioClass))
                lilv_instance_connect_port (instance, i, audio[i].data());
            else if (lilv_port_is_a (plugin, port, atomClass))
                lilv_instance_connect_port (instance, i,
                                            lilv_port_is_a (plugin, port, outputClass) ? (void*) &output
                                                                                       : (void*) &input);
            else
                lilv_instance_connect_port (instance, i, &controls[i]);
        }

        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (outputClass);
        lilv_instance_activate (instance);
    }

    ~LilvHost()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    LV2_URID map (const char* uri) { return UridMap::map (&urids, uri); }

    // Runs one block and returns every patch:Set on the output port: parameter ID -> value.
    std::multimap<std::string, float> runOneBlock()
    {
        input.sequence = { { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) }, { 0, 0 } };
        output.sequence = { { (uint32_t) atomCapacity, map (LV2_ATOM__Chunk) }, { 0, 0 } };
        lilv_instance_run (instance, blockSize);

        std::multimap<std::string, float> sets;
        const auto patchSet = map (LV2_PATCH__Set), property = map (LV2_PATCH__property),
                   value = map (LV2_PATCH__value);

        LV2_ATOM_SEQUENCE_FOREACH (&output.sequence, event)
        {
            if (event->body.type != map (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            lv2_atom_object_get (object, property, &key, value, &number, 0);

            if (key != nullptr && number != nullptr && key->type == map (LV2_ATOM__URID)
                && number->type == map (LV2_ATOM__Float))
            {
                const auto uri = urids.uriOf (reinterpret_cast<const LV2_Atom_URID*> (key)->body);
                sets.emplace (uri.substr (uri.find_last_of (":#") + 1),
                              reinterpret_cast<const LV2_Atom_Float*> (number)->body);
            }
        }

        return sets;
    }

    bool restorePreset (const std::string& presetUri)
    {
        auto* node = lilv_new_uri (world, presetUri.c_str());
        lilv_world_load_resource (world, node);
        auto* state = lilv_state_new_from_world (world, &urids.feature, node);
        lilv_node_free (node);

        if (state == nullptr)
            return false;

        lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
        lilv_state_free (state);
        return true;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;

    int blockLength = blockSize, minimumLength = 1, atomCapacity = 1 << 16;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audio;
    std::vector<float> controls;

    struct alignas (16) Sequence
    {
        LV2_Atom_Sequence sequence;
        uint8_t space[1 << 16];
    } input {}, output {};
};

void expectEveryParameterOnce (const std::multimap<std::string, float>& sets, const PresetSource& preset)
{
    EXPECT_EQ (sets.size(), parameterTable.size());

    for (const auto& entry : parameterTable)
    {
        ASSERT_EQ (sets.count (entry.id), 1u) << entry.id;
        const auto expected = preset.valueOf (entry);
        EXPECT_NEAR (sets.find (entry.id)->second, expected, 1.0e-5f * std::max (1.0f, expected)) << entry.id;
    }
}
} // namespace

TEST (Lv2ValueReport, EveryParameterAfterActivationAndAfterEachPreset)
{
    LilvHost host;
    ASSERT_NE (host.plugin, nullptr) << "the built bundle is not found";
    ASSERT_NE (host.instance, nullptr);

    expectEveryParameterOnce (host.runOneBlock(), PresetSource {});
    EXPECT_TRUE (host.runOneBlock().empty()) << "reported once, not on every block";

    // Every preset the bundle lists for the plug-in, as a host's preset menu shows them.
    auto* presetClass = lilv_new_uri (host.world, LV2_PRESETS__Preset);
    auto* presets = lilv_plugin_get_related (host.plugin, presetClass);
    auto* rdfsLabel = lilv_new_uri (host.world, LILV_NS_RDFS "label");
    auto count = 0;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        const std::string uri = lilv_node_as_uri (preset);
        SCOPED_TRACE (uri);

        // A host's preset menu shows the label: every entry has one, and every entry is the bank's
        // (the wrapper would list the plug-in's one unnamed program too).
        lilv_world_load_resource (host.world, preset);
        auto* label = lilv_world_get (host.world, preset, rdfsLabel, nullptr);
        EXPECT_TRUE (label != nullptr && *lilv_node_as_string (label) != 0) << "a preset without a name";
        lilv_node_free (label);
        ASSERT_NE (uri.find ("/presets#"), std::string::npos) << "not a factory preset";

        const auto slug = uri.substr (uri.find ('#') + 1);
        ASSERT_TRUE (host.restorePreset (uri));

        const auto sources = presetSources (BLORBS_PRESET_SOURCE_DIR);
        const auto source =
            std::find_if (sources.begin(), sources.end(), [&] (const auto& p) { return p.slug == slug; });
        ASSERT_NE (source, sources.end());
        expectEveryParameterOnce (host.runOneBlock(), *source);
        ++count;
    }

    lilv_nodes_free (presets);
    lilv_node_free (rdfsLabel);
    lilv_node_free (presetClass);
    EXPECT_EQ (count, 12);
}
