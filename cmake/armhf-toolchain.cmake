# Cross build for the appliance: 32-bit ARM, hard-float ABI, with Debian's
# cross compiler (g++-arm-linux-gnueabihf) and the armhf libraries installed
# through Debian's multiarch (libicu-dev:armhf, libcrypt-dev:armhf,
# libgtest-dev:armhf). Programs and tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VEXA_TARGET_TRIPLET arm-linux-gnueabihf)

set(CMAKE_C_COMPILER   ${VEXA_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VEXA_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VEXA_TARGET_TRIPLET})

# ctest, gtest_discover_tests and custom commands run target programs
# through the emulator. The armhf loader and libraries are where multiarch
# put them (/lib/ld-linux-armhf.so.3, /usr/lib/arm-linux-gnueabihf).
find_program(VEXA_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXA_QEMU_ARM})

# find_library and find_package look in /usr/lib/arm-linux-gnueabihf (the
# library architecture above), where only armhf libraries are; the top-level
# CMakeLists.txt checks that every library it found is from there.

# pkg-config reads the armhf .pc files and nothing else: without this it
# silently takes the host's ICU.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${VEXA_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
