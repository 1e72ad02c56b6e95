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

include ("${CMAKE_CURRENT_LIST_DIR}/BuildMachineJuce.cmake")
