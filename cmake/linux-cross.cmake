# Linux programs for another architecture, cross-built with Debian's GNU toolchain for it and
# run here under user-mode qemu with the cross C library. DEBIAN_ARCH (a cache variable, set
# by the preset) names the architecture; cmake/architectures.txt gives its triplet and qemu.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEBIAN_ARCH)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/architectures.txt rows REGEX "^${DEBIAN_ARCH} ")
if(NOT DEBIAN_ARCH OR NOT rows)
  message(FATAL_ERROR "DEBIAN_ARCH=${DEBIAN_ARCH} is none of cmake/architectures.txt")
endif()
string(REGEX REPLACE " +" ";" row "${rows}")
list(GET row 1 triplet)
list(GET row 2 qemu)
string(REGEX REPLACE "-.*" "" processor ${triplet})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triplet})
