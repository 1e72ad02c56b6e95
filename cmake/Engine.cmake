# The engine's sources, shared by the native build and the page's WebAssembly build (web/), and the
# factory bank compiled in as text: one file per preset in presets/ (blorbs_preset_files), from which
# blorbs-presets also makes every other form of it.
set (blorbs_root "${CMAKE_CURRENT_LIST_DIR}/..")

set (blorbs_engine_sources
    synth/VoiceStream.cpp
    synth/VoiceSettings.cpp
    synth/VoiceBank.cpp
    synth/BubblePool.cpp
    synth/BubbleLanes.cpp
    synth/GaussianLanes.cpp
    parameters/ParameterValues.cpp
    parameters/PresetBank.cpp
    parameters/StoredNumber.cpp
    parameters/PluginState.cpp
    parameters/UntrustedXml.cpp
    parameters/Utf8Check.cpp
    parameters/ValueText.cpp)

function (blorbs_factory_preset_texts output)
    file (GLOB preset_files CONFIGURE_DEPENDS "${blorbs_root}/presets/*.txt")
    list (SORT preset_files)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${preset_files})
    set (preset_texts "")

    foreach (preset_file IN LISTS preset_files)
        file (READ "${preset_file}" preset_text)
        string (APPEND preset_texts "    R\"blorbs-preset(${preset_text})blorbs-preset\",\n")
    endforeach()

    list (LENGTH preset_files preset_count)
    set (blorbs_preset_files ${preset_files} PARENT_SCOPE)
    file (CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from presets/*.txt by CMake: edit those files, not this one.
extern const char* const blorbsFactoryPresetTexts[];
extern const int blorbsNumFactoryPresetTexts;
const char* const blorbsFactoryPresetTexts[] = {
${preset_texts}    nullptr
};
const int blorbsNumFactoryPresetTexts = ${preset_count};
")
endfunction()
