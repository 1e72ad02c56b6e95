# `cpack` (scripts/package) makes blorbs_<version>_<arch>.deb from the install rules.
set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME blorbs)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_VENDOR vivozuzarodo)
set (CPACK_PACKAGE_CONTACT "vivozuzarodo <blorbs@vivozuzarodo.example>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stochastic water-bubble synthesizer (stand-alone, VST3, LV2)")
set (CPACK_PACKAGE_DESCRIPTION
     "Blorbs makes the sound of water bubbles. Every held note starts an endless random\n"
     "stream of short bubble events: sine tones at the resonance of an air bubble of\n"
     "random size, rising in pitch, decaying and placed across the stereo field.\n"
     "Size, pitch rise, timing and placement spread at random; secondary bubbles,\n"
     "two envelopes and twelve factory presets (rain, a brook, a boiling pot, fizz,\n"
     "a bottle emptying and more) shape the texture.\n"
     "This package contains the stand-alone application with an on-screen keyboard,\n"
     "the VST3 and LV2 plug-ins with their presets, and blorbs-render, which renders\n"
     "takes offline into WAV files.")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vivozuzarodo.example/blorbs")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include (CPack)
