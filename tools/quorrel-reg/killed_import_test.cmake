# quorrel-reg import killed at each step of its commit of both roots (before
# the commit record, before each rename, before the record goes): a fresh
# process reads both roots as they were or both as imported, never one of
# each, also while the store's lock is held so that it cannot finish the
# import; the next reader leaves no record, and the next import neither a
# record nor a temporary. The tool is stopped from outside: SHIM, preloaded,
# kills it just before the rename or unlink of the file that the case names
# (the record is written by a rename onto .commit).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(key "SOFTWARE\\Korvant\\Quorrel\\LOG")
function(store_text path lm cu)
  file(WRITE ${path} "Windows Registry Editor Version 5.00\n\n"
                     "[HKEY_LOCAL_MACHINE\\${key}]\n\"Count\"=dword:0000000${lm}\n\n"
                     "[HKEY_CURRENT_USER\\${key}]\n\"Mine\"=dword:0000000${cu}\n")
endfunction()
store_text(${WORK}/old.reg 3 4)
store_text(${WORK}/new.reg 9 8)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Both roots as one export in a fresh process: "old", "new" or what it saw.
function(read_roots out)
  run(${ARGN} ${TOOL} export)
  set(seen "mixed:\n${last_output}")
  foreach(pair "old;3;4" "new;9;8")
    list(GET pair 0 name)
    list(GET pair 1 lm)
    list(GET pair 2 cu)
    if(last_output MATCHES "\"Count\"=dword:0000000${lm}\n" AND last_output MATCHES "\"Mine\"=dword:0000000${cu}\n")
      set(seen ${name})
    endif()
  endforeach()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(litter dir out)
  file(GLOB names RELATIVE ${dir} ${dir}/*)
  list(REMOVE_ITEM names .lock HKEY_LOCAL_MACHINE.reg HKEY_CURRENT_USER.reg)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The sanitizers' runtime asks to be the first library loaded; the shim
# comes before it, and replaces no call that the runtime intercepts.
set(saved_asan_options "$ENV{ASAN_OPTIONS}")
set(asan_options "$ENV{ASAN_OPTIONS}")
if(asan_options)
  string(APPEND asan_options ":")
endif()
string(APPEND asan_options "verify_asan_link_order=0")

foreach(case "1;rename:.commit;old" "2;rename:HKEY_LOCAL_MACHINE.reg;new" "3;rename:HKEY_CURRENT_USER.reg;new"
             "4;unlink:.commit;new")
  list(GET case 0 step)
  list(GET case 1 stop)
  list(GET case 2 expected)
  set(dir ${WORK}/step${step})
  set(ENV{QUORREL_REGISTRY} ${dir})
  run(${TOOL} import ${WORK}/old.reg)

  # Set here rather than through "cmake -E env", which would report the
  # tool's death as an exit status.
  set(ENV{LD_PRELOAD} ${SHIM})
  set(ENV{QUORREL_REG_KILL_SHIM_AT} ${stop})
  set(ENV{ASAN_OPTIONS} ${asan_options})
  execute_process(COMMAND ${TOOL} import ${WORK}/new.reg RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  unset(ENV{LD_PRELOAD})
  unset(ENV{QUORREL_REG_KILL_SHIM_AT})
  set(ENV{ASAN_OPTIONS} ${saved_asan_options})
  if(NOT rc STREQUAL "Subprocess killed")
    message(FATAL_ERROR "step ${step}: the import was not stopped (${rc})")
  endif()

  read_roots(held flock ${dir}/.lock)
  read_roots(seen)
  if(NOT held STREQUAL expected OR NOT seen STREQUAL expected)
    message(FATAL_ERROR "step ${step}: expected the ${expected} roots; with the lock held: ${held}; then: ${seen}")
  endif()
  if(EXISTS ${dir}/.commit)
    message(FATAL_ERROR "step ${step}: the reader left the commit record")
  endif()
  if(NOT step EQUAL 1)
    litter(${dir} left)
    if(left)
      message(FATAL_ERROR "step ${step}: the reader left ${left}")
    endif()
  endif()

  run(${TOOL} import ${WORK}/new.reg)
  read_roots(seen)
  litter(${dir} left)
  if(NOT seen STREQUAL "new" OR left)
    message(FATAL_ERROR "step ${step}: the next import left the ${seen} roots and ${left}")
  endif()
endforeach()
