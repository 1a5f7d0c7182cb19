# Hardened code in every build, not only the package's: position-independent
# executables, full RELRO with immediate binding, stack protector, stack clash
# protection and, where the compiler has it, control flow protection; in the
# builds that optimise (all but Debug) also fortified libc calls.
# QV_HARDENING=OFF builds without (for measuring the cost).
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(QV_HARDENING "Build hardened programs and modules" ON)
if(NOT QV_HARDENING)
  return()
endif()

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# A flag is used only when both compilers take it.
function(qv_add_hardening_flag flag)
  string(MAKE_C_IDENTIFIER "QV_HAS${flag}" var)
  check_c_compiler_flag(${flag} ${var}_C)
  check_cxx_compiler_flag(${flag} ${var}_CXX)
  if(${var}_C AND ${var}_CXX)
    add_compile_options(${flag})
  endif()
endfunction()
qv_add_hardening_flag(-fstack-protector-strong)
qv_add_hardening_flag(-fstack-clash-protection)
qv_add_hardening_flag(-fcf-protection)

# Level 3 checks more object sizes; GCC 12 and Clang 16 know it.
set(qv_fortify 2)
if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
   OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16))
  set(qv_fortify 3)
endif()
# Fortification needs the optimiser; a compiler that predefines another level
# is overruled.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${qv_fortify}>)

add_link_options(LINKER:-z,relro LINKER:-z,now)
