# Where everything goes on `cmake --install`: the programs, the plug-ins where hosts scan for them,
# the factory presets beside them, the desktop entry, icon, AppStream data, manual page and docs.
include (GNUInstallDirs)

find_program (BLORBS_HELP2MAN help2man REQUIRED)
find_program (BLORBS_GZIP gzip REQUIRED)

# The manual page comes from blorbs-render's own --help and --version, never from a hand edit.
set (blorbs_manpage "${CMAKE_BINARY_DIR}/man/blorbs-render.1.gz")
add_custom_command (
    OUTPUT "${blorbs_manpage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND "${BLORBS_HELP2MAN}" --no-info --section=1 --source=Blorbs
            "--name=render Blorbs water-bubble takes offline" --output=${CMAKE_BINARY_DIR}/man/blorbs-render.1
            $<TARGET_FILE:blorbs-render>
    COMMAND "${BLORBS_GZIP}" -9nf "${CMAKE_BINARY_DIR}/man/blorbs-render.1"
    DEPENDS blorbs-render
    COMMENT "Writing the blorbs-render manual page"
    VERBATIM)
# A package is built for one Debian release (its library names), and its version says which:
# 1.0.0-1~deb12, 1.0.0-1~deb13, so that both can sit in one folder. Its changelog then is the
# Debian one, with that version on top.
set (blorbs_debian_revision "")
set (blorbs_changelog_source "${PROJECT_SOURCE_DIR}/packaging/changelog")
set (blorbs_changelog "${CMAKE_BINARY_DIR}/man/changelog.gz")
if (EXISTS /etc/os-release)
    file (STRINGS /etc/os-release blorbs_os_release REGEX "^(ID|VERSION_ID)=")
    if (blorbs_os_release MATCHES "ID=debian" AND blorbs_os_release MATCHES "VERSION_ID=\"?([0-9]+)")
        set (blorbs_debian_revision "1~deb${CMAKE_MATCH_1}")
        file (READ "${blorbs_changelog_source}" blorbs_changelog_text)
        string (REPLACE "blorbs (${PROJECT_VERSION})" "blorbs (${PROJECT_VERSION}-${blorbs_debian_revision})"
                blorbs_changelog_text "${blorbs_changelog_text}")
        set (blorbs_changelog_source "${CMAKE_BINARY_DIR}/packaging/changelog.Debian")
        file (WRITE "${blorbs_changelog_source}" "${blorbs_changelog_text}")
        set (blorbs_changelog "${CMAKE_BINARY_DIR}/man/changelog.Debian.gz")
    endif()
endif()

# The stand-alone's page, the package's changelog: compressed as Debian wants them.
set (blorbs_app_manpage "${CMAKE_BINARY_DIR}/man/blorbs.1.gz")
foreach (pair "${PROJECT_SOURCE_DIR}/packaging/blorbs.1|${blorbs_app_manpage}" "${blorbs_changelog_source}|${blorbs_changelog}")
    string (REPLACE "|" ";" pair "${pair}")
    list (GET pair 0 source)
    list (GET pair 1 target)
    add_custom_command (
        OUTPUT "${target}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND sh -c "\"${BLORBS_GZIP}\" -9nc \"${source}\" > \"${target}\""
        DEPENDS "${source}"
        VERBATIM)
endforeach()
add_custom_target (blorbs-manpage ALL DEPENDS "${blorbs_manpage}" "${blorbs_app_manpage}" "${blorbs_changelog}")

get_target_property (blorbs_vst3_bundle Blorbs_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (blorbs_lv2_bundle Blorbs_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
set (blorbs_app_id example.vivozuzarodo.Blorbs)
set (blorbs_docdir "${CMAKE_INSTALL_DATADIR}/doc/blorbs")

install (PROGRAMS $<TARGET_FILE:Blorbs_Standalone> DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME blorbs)
install (TARGETS blorbs-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# lib/vst3 and lib/lv2 under /usr or /usr/local are where every host looks, multiarch or not.
install (DIRECTORY "${blorbs_vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${blorbs_lv2_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${BLORBS_PRESET_DIR}/lv2/Blorbs-presets.lv2" DESTINATION lib/lv2)
install (DIRECTORY "${BLORBS_PRESET_DIR}/vst3/" DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets")
install (DIRECTORY "${BLORBS_PRESET_DIR}/states/" DESTINATION "${CMAKE_INSTALL_DATADIR}/blorbs/presets")

# The C library with its header, pkg-config file and example; the Pd object with its help patch where
# Pure Data looks: /usr/lib/pd/extra for Debian's own prefix, lib/pd-externals under any other.
install (TARGETS blorbs LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install (FILES "${CMAKE_BINARY_DIR}/library/blorbs.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
install (FILES "${PROJECT_SOURCE_DIR}/docs/library-example.c" DESTINATION "${blorbs_docdir}/examples")

if (TARGET blorbs-pd)
    install (CODE "
        set (pd_dir \"\${CMAKE_INSTALL_PREFIX}/lib/pd-externals/blorbs\")
        if (CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set (pd_dir /usr/lib/pd/extra/blorbs)
        endif()
        file (INSTALL DESTINATION \"\${pd_dir}\" TYPE FILE FILES \"$<TARGET_FILE:blorbs-pd>\"
              \"${PROJECT_SOURCE_DIR}/pd/blorbs~-help.pd\")")
endif()

install (FILES "${PROJECT_SOURCE_DIR}/packaging/${blorbs_app_id}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install (FILES "${PROJECT_SOURCE_DIR}/packaging/${blorbs_app_id}.svg"
         DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install (FILES "${PROJECT_SOURCE_DIR}/packaging/${blorbs_app_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install (FILES "${blorbs_manpage}" "${blorbs_app_manpage}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install (FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/packaging/copyright"
               "${blorbs_changelog}"
         DESTINATION "${blorbs_docdir}")

# `cmake --install --strip` and the package strip what install(TARGETS) does not see: the
# stand-alone and the plug-in bundles.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        set (root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        file (GLOB plugins \"\${root}/lib/lv2/Blorbs.lv2/*.so\" \"\${root}/lib/vst3/Blorbs.vst3/Contents/*/*.so\"
                           \"\${root}/lib/pd/extra/blorbs/*.pd_linux\" \"\${root}/lib/pd-externals/blorbs/*.pd_linux\")
        foreach (file \"\${root}/bin/blorbs\" \${plugins})
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
