# Compares the dynamic symbols a shared library defines with its exports list.
#   cmake -DLIBRARY=<lib.so> -DEXPECTED=<list file> -P check_exports.cmake
#
# The list holds one name a line as `nm -D --defined-only -C` shows it
# (C names as they are, C++ names demangled); lines starting with '#' and
# empty lines are ignored. A symbol the library exports that the list does
# not name fails the check, and so does a listed name it no longer exports:
# the list is the library's interface.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(actual "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; demangled names may hold blanks.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    set(name "${CMAKE_MATCH_2}")
    # Symbols the linker and the sanitizer and coverage runtimes add on
    # their own.
    if(name MATCHES "^(_init|_fini|_edata|_end|__bss_start|__odr_asan.*|__asan.*|___asan.*|__sancov.*|__ubsan.*|__start_.*|__stop_.*)$")
      continue()
    endif()
    list(APPEND actual "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)
list(SORT actual)

file(STRINGS ${EXPECTED} expected)
list(FILTER expected EXCLUDE REGEX "^#|^$")
list(REMOVE_DUPLICATES expected)
list(SORT expected)

set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
if(extra OR missing)
  string(REPLACE ";" "\n  " extra_text "${extra}")
  string(REPLACE ";" "\n  " missing_text "${missing}")
  message(FATAL_ERROR "${LIBRARY}: exports differ from ${EXPECTED}\n"
    "exported but not listed:\n  ${extra_text}\nlisted but not exported:\n  ${missing_text}")
endif()
list(LENGTH actual n)
message(STATUS "exports match (${n} symbols)")
