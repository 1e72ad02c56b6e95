# Cross-building for 64-bit Windows on Debian: MinGW-w64 with POSIX threads, the libraries it links
# built for it from Debian's sources (BLORBS_WINDOWS_DEPS, made by scripts/cross-windows), the build
# machine's JUCE (its modules are source, its tools run here) and Wine to run what is built.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)
set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Read again for every compiler check CMake makes, where only the environment carries it.
if (NOT BLORBS_WINDOWS_DEPS AND DEFINED ENV{BLORBS_WINDOWS_DEPS})
    set (BLORBS_WINDOWS_DEPS "$ENV{BLORBS_WINDOWS_DEPS}")
endif()
set (BLORBS_WINDOWS_DEPS "${BLORBS_WINDOWS_DEPS}" CACHE PATH "The Windows builds of the libraries, from scripts/cross-windows")
set (ENV{BLORBS_WINDOWS_DEPS} "${BLORBS_WINDOWS_DEPS}")
set (CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${BLORBS_WINDOWS_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set (CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
set (ENV{PKG_CONFIG_LIBDIR} "${BLORBS_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set (ZLIB_USE_STATIC_LIBS ON)
set (ENV{PKG_CONFIG_PATH} "")
set (ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Nothing beside the programs that Windows lacks: the compiler's runtime goes in whole. GCC does not
# align the stack for 32- and 64-byte vectors on 64-bit Windows; unaligned moves keep AVX spills safe.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set (CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

include ("${CMAKE_CURRENT_LIST_DIR}/BuildMachineJuce.cmake")
