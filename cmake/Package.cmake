# `cpack` (scripts/package) makes blorbs_<version>_<arch>.deb from the install rules.
set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME blorbs)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")

# The Debian release it is built for, as Install.cmake found it.
if (blorbs_debian_revision)
    set (CPACK_DEBIAN_PACKAGE_RELEASE "${blorbs_debian_revision}")
endif()
set (CPACK_PACKAGE_VENDOR vivozuzarodo)
set (CPACK_PACKAGE_CONTACT "vivozuzarodo <blorbs@vivozuzarodo.example>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stochastic water-bubble synthesizer (stand-alone, VST3, LV2, Pd, C library)")
set (CPACK_PACKAGE_DESCRIPTION
     "Blorbs makes the sound of water bubbles. Every held note starts an endless\n"
     "random stream of short bubble events: sine tones at the resonance of an air\n"
     "bubble of random size, rising in pitch, decaying and placed across the\n"
     "stereo field. Size, pitch rise, timing and placement spread at random;\n"
     "secondary bubbles, two envelopes and twelve factory presets (rain, a brook,\n"
     "a boiling pot, fizz, a bottle emptying and more) shape the texture.\n"
     "This package contains the stand-alone application with an on-screen\n"
     "keyboard, the VST3 and LV2 plug-ins with their presets, blorbs-render,\n"
     "which renders takes offline into WAV files, the [blorbs~] object for Pure\n"
     "Data and libblorbs, the engine behind a small C interface.")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vivozuzarodo.example/blorbs")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens these itself at run time (dlopen), so dpkg-shlibdeps cannot see them: the
# X11 libraries for the window, a font for the panel's captions, JACK when it is chosen.
set (CPACK_DEBIAN_PACKAGE_DEPENDS
     "libx11-6, libxext6, libxinerama1, libxrandr2, libxcursor1, libxrender1, fonts-dejavu-core | fonts-liberation")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "puredata")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include (CPack)
