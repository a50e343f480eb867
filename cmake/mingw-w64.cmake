# Cross-building the Windows programs on Debian with MinGW-w64 (64-bit, POSIX threads,
# so that std::thread works). Used by scripts/windows/build-deps.sh for the libraries and
# by scripts/windows/build.sh for the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(XLT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${XLT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XLT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${XLT_MINGW}-windres)
# The dependency prefix comes first, then the compiler's own sysroot; programs (moc,
# rcc, the GBK table writer) always come from the build machine.
set(CMAKE_FIND_ROOT_PATH ${XLT_WIN64_PREFIX} /usr/${XLT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
