# Cross-building for 64-bit ARM on Debian: the cross compilers, the arm64 libraries through multiarch,
# the build machine's JUCE (its modules are source, its tools run here) and qemu-aarch64 to run what
# is built.
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set (CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

if (NOT JUCE_DIR)
    execute_process (COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH OUTPUT_VARIABLE blorbs_build_arch
                     OUTPUT_STRIP_TRAILING_WHITESPACE)
    file (GLOB blorbs_juce_dirs "/usr/lib/${blorbs_build_arch}/cmake/JUCE-*")
    list (GET blorbs_juce_dirs 0 blorbs_juce_dir)
    set (JUCE_DIR "${blorbs_juce_dir}" CACHE PATH "The build machine's JUCE package")
endif()
