# Results are compared bit for bit: no contraction into FMA, no fast-math,
# and no x87 excess precision on 32-bit x86.

# Asked of the compiler, not of CMAKE_SYSTEM_PROCESSOR, which a plain
# toolchain file may leave unset or wrong.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#if !defined(__i386__) && !defined(_M_IX86)
#error not 32-bit x86
#endif
int main() { return 0; }" CALFIRST_TARGET_IS_X86_32)

# GCC leaves the Windows stack 16-byte aligned under spilled 32-byte
# registers (its bug 54412). An assembler that writes every aligned vector
# move as an unaligned one makes that harmless, and the AVX2 kernels can be
# built there too.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-Wa,-muse-unaligned-vector-move CALFIRST_HAVE_UNALIGNED_VECTOR_MOVES)
endif()

function(calfirst_exact_arithmetic target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math
      $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
    if(CALFIRST_TARGET_IS_X86_32)
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
    if(CALFIRST_HAVE_UNALIGNED_VECTOR_MOVES)
      target_compile_options(${target} PRIVATE -Wa,-muse-unaligned-vector-move)
      target_compile_definitions(${target} PRIVATE CALFIRST_UNALIGNED_VECTOR_MOVES)
    endif()
    if(CALFIRST_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    # 32-bit MSVC uses SSE2 by default (/arch:SSE2).
    target_compile_options(${target} PRIVATE /fp:precise /W4)
    if(CALFIRST_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
endfunction()
