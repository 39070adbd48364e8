# A macOS build configured on Linux, only to read what it would run: the Darwin platform with
# clang, no compiler checks, a stand-in SDK folder. Nothing made with it is ever built.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.4)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_CXX_COMPILER_WORKS TRUE)
set(CMAKE_OSX_SYSROOT ${CMAKE_BINARY_DIR}/MacOSX.sdk)
file(MAKE_DIRECTORY ${CMAKE_OSX_SYSROOT})
