# For the cross toolchains: the build machine's JUCE package, whose modules are source and whose tools
# (juceaide) run on the build machine.
if (NOT JUCE_DIR)
    execute_process (COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH OUTPUT_VARIABLE blorbs_build_arch
                     OUTPUT_STRIP_TRAILING_WHITESPACE)
    file (GLOB blorbs_juce_dirs "/usr/lib/${blorbs_build_arch}/cmake/JUCE-*")
    list (GET blorbs_juce_dirs 0 blorbs_juce_dir)
    set (JUCE_DIR "${blorbs_juce_dir}" CACHE PATH "The build machine's JUCE package")
endif()
