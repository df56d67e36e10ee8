# Linux x86_64 against Debian 11's C library (GLIMRA_SYSROOT, made by packaging/bullseye_sysroot.sh),
# so that the library and glimra-sim run wherever glibc 2.31 or newer runs. clang takes the
# sysroot's GCC 10 headers and libraries; libstdc++ and libgcc are linked in statically.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_SYSROOT "$ENV{GLIMRA_SYSROOT}")
set(CMAKE_C_FLAGS_INIT "--gcc-toolchain=${CMAKE_SYSROOT}/usr")
set(CMAKE_CXX_FLAGS_INIT "--gcc-toolchain=${CMAKE_SYSROOT}/usr")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
