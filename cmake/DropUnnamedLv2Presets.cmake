# Run after JUCE's LV2 helper has written the bundle's manifest: drops the preset entries it makes of
# programs without a name. A plug-in with one unnamed program gets one such entry, which hosts list as
# a preset with no name that sets nothing. Usage: cmake -DMANIFEST=<path> -P DropUnnamedLv2Presets.cmake
file (READ "${MANIFEST}" manifest)
string (REGEX REPLACE "<[^>\n]+>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]+> ;\n\trdfs:label \"\" ;\n[^\n]*\n\n?" ""
        cleaned "${manifest}")
if (NOT cleaned STREQUAL manifest)
    file (WRITE "${MANIFEST}" "${cleaned}")
endif()
