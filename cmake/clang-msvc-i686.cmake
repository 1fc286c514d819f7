# Cross-compile for 32-bit Windows in the MSVC ABI: clang-cl and lld-link, no SDK.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
# Debian names clang-cl after its LLVM release (clang-cl-14 in Debian 12,
# clang-cl-19 in Debian 13); the newest found wins.
set(clang_cl_names clang-cl)
foreach(release RANGE 14 40)
  list(INSERT clang_cl_names 0 clang-cl-${release})
endforeach()
find_program(CMAKE_CXX_COMPILER NAMES ${clang_cl_names} REQUIRED)
# The other LLVM tools of the same release sit in the compiler's own folder.
file(REAL_PATH ${CMAKE_CXX_COMPILER} llvm_compiler)
get_filename_component(llvm_bin ${llvm_compiler} DIRECTORY)
find_program(CMAKE_LINKER NAMES lld-link HINTS ${llvm_bin} NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc HINTS ${llvm_bin} NO_DEFAULT_PATH REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt HINTS ${llvm_bin} NO_DEFAULT_PATH)
find_program(LLVM_DLLTOOL NAMES llvm-dlltool HINTS ${llvm_bin} NO_DEFAULT_PATH REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
# Without an SDK nothing links against the CRT, so probe with static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
