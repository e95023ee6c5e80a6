# Shared build rules for every deliverable.

set(QUORREL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(QUORREL_WARNINGS -Wall -Wextra)
if(QUORREL_WERROR)
  list(APPEND QUORREL_WARNINGS -Werror)
endif()

# Many values are computed in double and truncated; results must not change
# with the compiler's choice of fused operations.
add_compile_options(-ffp-contract=off)

# Libraries link with -Bsymbolic so that each runs its own copy of helpers
# and data that several of them export under one name (ocr_log,
# logging_buffer, ...). A program that used a copy relocation for such data
# would hold a second copy that the library never sees, so programs reach
# outside data through the GOT.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-mno-direct-extern-access)
endif()

if(QUORREL_FUZZ)
  # Coverage for the fuzzers reaches into the libraries they drive.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QUORREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Narrow literals in Shift-JIS. GCC converts them; clang (used only for the
# fuzz build) cannot, so there they stay UTF-8: the fuzzers look for memory
# faults, which do not depend on the bytes of message texts.
set(QUORREL_SJIS_FLAGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUORREL_SJIS_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
endif()

# Every library compiles with hidden visibility and marks its interface with
# its one export macro. GCC would put a template's static data or an inline
# function's static variable into a STB_GNU_UNIQUE symbol, which the loader
# never lets go of: a library holding one could not be unloaded.
set(QUORREL_LIBRARY_FLAGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUORREL_LIBRARY_FLAGS -fno-gnu-unique)
endif()

# quorrel_code_options(<target> [SJIS] [BUILD <library>])
#   The options every piece of library code compiles with: hidden
#   visibility (inline functions too), position-independent code, the
#   project's warnings, and with SJIS narrow literals as Shift-JIS bytes.
#   BUILD names the shared library the code goes into: <LIBRARY>_BUILD is
#   defined, so the library's export macro marks the interface it exports.
function(quorrel_code_options target)
  cmake_parse_arguments(Q "SJIS" "BUILD" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE ${QUORREL_WARNINGS} ${QUORREL_LIBRARY_FLAGS})
  if(Q_SJIS)
    target_compile_options(${target} PRIVATE ${QUORREL_SJIS_FLAGS})
  endif()
  if(Q_BUILD)
    string(TOUPPER ${Q_BUILD} upper)
    target_compile_definitions(${target} PRIVATE ${upper}_BUILD=1)
  endif()
endfunction()

# quorrel_part(NAME <target> OBJECT|STATIC [SJIS] [BUILD <library>] SOURCES ...)
#   An object or static library whose code ends up inside shared libraries
#   (or in tests that look at a library's insides), with the options of
#   quorrel_code_options.
function(quorrel_part)
  cmake_parse_arguments(Q "SJIS;OBJECT;STATIC" "NAME;BUILD" "SOURCES" ${ARGN})
  if(Q_OBJECT)
    add_library(${Q_NAME} OBJECT ${Q_SOURCES})
  else()
    add_library(${Q_NAME} STATIC ${Q_SOURCES})
  endif()
  set(opts "")
  if(Q_SJIS)
    list(APPEND opts SJIS)
  endif()
  if(Q_BUILD)
    list(APPEND opts BUILD ${Q_BUILD})
  endif()
  quorrel_code_options(${Q_NAME} ${opts})
endfunction()

# quorrel_declare(NAME <name> [KIND <kind>] [FOLDERS <path>...] [INTERFACE <header>...]
#                 [FRIENDS <header>:<prefix>[,<prefix>...]...] [DESCRIPTION <text>])
#   Enters one unit of the tree into the build's map of libraries, which
#   quorrel_write_declarations writes to libraries.tsv in the build folder
#   and scripts/check-includes reads:
#   KIND         library (a shared library of the product, the default for
#                shared builds), static (code linked into libraries), module
#                (loaded by name), tool, program or tests (test support).
#   FOLDERS      project-relative folders the unit is built from (default:
#                the calling folder); an entry may also name one file, for
#                a unit that takes single files from another's folder.
#   INTERFACE    the headers any other unit may include, relative to the
#                calling folder; globs allowed (tbformat/*.h).
#   FRIENDS      headers relative to the calling folder that are opened to
#                named others only: each entry is the header, a colon and
#                the project-relative path prefixes of the files allowed to
#                include it, separated by commas. There is no wildcard
#                header: a friend names every header it uses.
#   DESCRIPTION  one line saying what the unit is.
function(quorrel_declare)
  cmake_parse_arguments(Q "" "NAME;KIND;DESCRIPTION" "FOLDERS;INTERFACE;FRIENDS" ${ARGN})
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT Q_FOLDERS)
    set(Q_FOLDERS ${here})
  endif()
  if(NOT Q_KIND)
    set(Q_KIND library)
  endif()
  set(interface "")
  foreach(h IN LISTS Q_INTERFACE)
    cmake_path(SET h NORMALIZE ${here}/${h})
    list(APPEND interface ${h})
  endforeach()
  set(friends "")
  foreach(f IN LISTS Q_FRIENDS)
    cmake_path(SET f NORMALIZE ${here}/${f})
    list(APPEND friends ${f})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUORREL_DECLARED ${Q_NAME})
  set_property(GLOBAL PROPERTY QUORREL_DECL_${Q_NAME}_KIND "${Q_KIND}")
  set_property(GLOBAL PROPERTY QUORREL_DECL_${Q_NAME}_FOLDERS "${Q_FOLDERS}")
  set_property(GLOBAL PROPERTY QUORREL_DECL_${Q_NAME}_INTERFACE "${interface}")
  set_property(GLOBAL PROPERTY QUORREL_DECL_${Q_NAME}_FRIENDS "${friends}")
  set_property(GLOBAL PROPERTY QUORREL_DECL_${Q_NAME}_DESCRIPTION "${Q_DESCRIPTION}")
endfunction()

# quorrel_write_declarations(): writes the map of every declared unit to
# ${CMAKE_BINARY_DIR}/libraries.tsv, one line a unit, fields separated by
# tabs (lists inside a field by ';'), after comment lines that start with '#':
#   name  kind  file  folders  interface  friends  exports  description
# file is the built file's name (libglyphcore.so) or '-' for a unit that
# is not a target; interface and friends are project-relative; exports is
# the exports list the build checks the library against, or '-'.
# The top-level CMakeLists.txt calls it once, after every subdirectory.
function(quorrel_write_declarations)
  get_property(names GLOBAL PROPERTY QUORREL_DECLARED)
  set(tab "\t")
  string(CONCAT content
    "# The libraries, tools and test support of the tree, as the build declares them.\n"
    "# name\tkind\tfile\tfolders\tinterface\tfriends\texports\tdescription\n")
  foreach(name IN LISTS names)
    set(file "-")
    if(TARGET ${name})
      set(file "$<TARGET_FILE_NAME:${name}>")
    endif()
    foreach(key KIND FOLDERS INTERFACE FRIENDS DESCRIPTION)
      get_property(${key} GLOBAL PROPERTY QUORREL_DECL_${name}_${key})
      if("${${key}}" STREQUAL "")
        set(${key} "-")
      endif()
    endforeach()
    get_property(exports GLOBAL PROPERTY QUORREL_EXPORTS_${name})
    if(exports)
      file(RELATIVE_PATH exports ${PROJECT_SOURCE_DIR} ${exports})
    else()
      set(exports "-")
    endif()
    string(APPEND content "${name}${tab}${KIND}${tab}${file}${tab}${FOLDERS}${tab}${INTERFACE}${tab}"
                          "${FRIENDS}${tab}${exports}${tab}${DESCRIPTION}\n")
  endforeach()
  # The lists keep their semicolons: the content is written as it is.
  string(REPLACE ";" "$<SEMICOLON>" content "${content}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/libraries.tsv CONTENT "${content}")
endfunction()

# quorrel_library(NAME <target> [SJIS] [STATIC] SOURCES ... [LIBS ...] [INCLUDES ...]
#                 [FOLDERS ...] [INTERFACE ...] [FRIENDS ...] [DESCRIPTION <text>])
#   A shared library with hidden visibility, -Bsymbolic and one export macro:
#   <UPPER>_BUILD is defined while the library itself compiles, so its public
#   header can mark its interface with <UPPER>_API.
#   SJIS: narrow literals become Shift-JIS bytes (sources stay UTF-8).
#   Every shared library also names its exports list (quorrel_exports).
#   FOLDERS, INTERFACE, FRIENDS and DESCRIPTION declare the library in the
#   build's map (quorrel_declare); a STATIC library is declared as static.
function(quorrel_library)
  cmake_parse_arguments(Q "SJIS;STATIC" "NAME;DESCRIPTION"
    "SOURCES;LIBS;INCLUDES;FOLDERS;INTERFACE;FRIENDS" ${ARGN})
  if(Q_STATIC)
    add_library(${Q_NAME} STATIC ${Q_SOURCES})
    set(kind static)
  else()
    add_library(${Q_NAME} SHARED ${Q_SOURCES})
    set(kind library)
    target_link_options(${Q_NAME} PRIVATE -Wl,-Bsymbolic
      -Wl,--version-script=${QUORREL_CMAKE_DIR}/hide-std.map)
    set_property(TARGET ${Q_NAME} APPEND PROPERTY LINK_DEPENDS ${QUORREL_CMAKE_DIR}/hide-std.map)
    # Every symbol a library uses must be resolved when it is linked, except
    # in the clang fuzz build, whose sanitizer runtimes come with the program.
    if(NOT QUORREL_FUZZ)
      target_link_options(${Q_NAME} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  set(opts BUILD ${Q_NAME})
  if(Q_SJIS)
    list(APPEND opts SJIS)
  endif()
  quorrel_code_options(${Q_NAME} ${opts})
  target_include_directories(${Q_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${Q_INCLUDES})
  if(Q_LIBS)
    target_link_libraries(${Q_NAME} PUBLIC ${Q_LIBS})
  endif()
  # A static build of a library's own sources (for tests or a tool) adds
  # nothing to the map unless it says what it is.
  if(NOT Q_STATIC OR Q_DESCRIPTION OR Q_INTERFACE OR Q_FOLDERS)
    quorrel_declare(NAME ${Q_NAME} KIND ${kind} FOLDERS ${Q_FOLDERS} INTERFACE ${Q_INTERFACE}
                    FRIENDS ${Q_FRIENDS} DESCRIPTION "${Q_DESCRIPTION}")
  endif()
endfunction()

# quorrel_exports(<target> [<list file>])
#   The shared library's exports list (default tests/exports.txt beside the
#   calling CMakeLists.txt), checked every time the library is linked: an
#   export the list does not name, or a listed name that is gone, fails the
#   build (the GCC builds; the sanitizer build and the optimised one in
#   scripts/test both run it). CTest runs the same check as <target>_exports.
function(quorrel_exports target)
  set(list ${CMAKE_CURRENT_SOURCE_DIR}/tests/exports.txt)
  if(ARGC GREATER 1)
    set(list ${ARGV1})
  endif()
  set_property(GLOBAL PROPERTY QUORREL_EXPORTS_${target} ${list})
  set(check ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DEXPECTED=${list}
            -P ${QUORREL_CMAKE_DIR}/check_exports.cmake)
  # The clang fuzz build is left out: its instrumentation exports type
  # information of its own.
  if(NOT QUORREL_FUZZ)
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${check} VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  endif()
  if(QUORREL_TESTS)
    add_test(NAME ${target}_exports COMMAND ${check})
    set_tests_properties(${target}_exports PROPERTIES LABELS ${target})
  endif()
endfunction()

option(QUORREL_UNITY_TESTS "Compile each test program's sources in batches" ON)
set(QUORREL_UNITY_BATCH 16 CACHE STRING "Test sources compiled together in one batch")

# quorrel_test(NAME <target> LABEL <label> [SJIS] SOURCES ... [SEPARATE ...] LIBS ... [ENVIRONMENT <VAR=value>])
#   A GoogleTest program registered with CTest under the deliverable's label.
#   ENVIRONMENT sets one variable for each of its tests (a folder of test
#   modules in QUORREL_LIB_DIR, say).
function(quorrel_test)
  cmake_parse_arguments(Q "SJIS" "NAME;LABEL;ENVIRONMENT" "SOURCES;LIBS;SEPARATE" ${ARGN})
  if(NOT QUORREL_TESTS)
    return()
  endif()
  add_executable(${Q_NAME} ${Q_SOURCES} ${Q_SEPARATE})
  target_compile_options(${Q_NAME} PRIVATE ${QUORREL_WARNINGS})
  if(Q_SJIS)
    target_compile_options(${Q_NAME} PRIVATE ${QUORREL_SJIS_FLAGS})
  endif()
  # A test program's sources compile together in batches: each file would
  # otherwise parse and generate the same GoogleTest and library templates
  # again, most of a test file's cost under the sanitizers. SEPARATE names
  # files that compile alone, because their file-local helpers share names
  # with another file's.
  set_target_properties(${Q_NAME} PROPERTIES UNITY_BUILD ${QUORREL_UNITY_TESTS}
                        UNITY_BUILD_BATCH_SIZE ${QUORREL_UNITY_BATCH})
  if(Q_SEPARATE)
    set_source_files_properties(${Q_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Each test process gets a registry and state folder of its own.
  set_target_properties(${Q_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/testkit/run-isolated)
  # Tests run in their tests/ folder, so fixtures are found by relative path.
  set(workdir ${CMAKE_CURRENT_SOURCE_DIR})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set(workdir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  set(properties LABELS ${Q_LABEL})
  if(Q_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${Q_ENVIRONMENT})
  endif()
  gtest_discover_tests(${Q_NAME}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${workdir})
endfunction()

# quorrel_bench(NAME <target> SOURCES ... LIBS ...): a Google Benchmark program.
function(quorrel_bench)
  cmake_parse_arguments(Q "SJIS" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUORREL_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${Q_NAME} ${Q_SOURCES})
  target_compile_options(${Q_NAME} PRIVATE ${QUORREL_WARNINGS})
  if(Q_SJIS)
    target_compile_options(${Q_NAME} PRIVATE ${QUORREL_SJIS_FLAGS})
  endif()
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS} benchmark::benchmark)
endfunction()

# quorrel_fuzz(NAME <target> LABEL <label> SOURCES ... LIBS ... [SEEDS <folder>...])
#   A libFuzzer target, built only with QUORREL_FUZZ (clang). CTest runs it
#   briefly over every seed folder given, for QUORREL_FUZZ_SECONDS seconds
#   (20 when unset; scripts/test splits one budget between all targets).
if(QUORREL_FUZZ AND NOT TARGET fuzz_all)
  add_custom_target(fuzz_all)
endif()
function(quorrel_fuzz)
  cmake_parse_arguments(Q "SJIS" "NAME;LABEL" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT QUORREL_FUZZ)
    return()
  endif()
  add_executable(${Q_NAME} ${Q_SOURCES})
  target_compile_options(${Q_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  if(Q_SJIS)
    target_compile_options(${Q_NAME} PRIVATE ${QUORREL_SJIS_FLAGS})
  endif()
  target_link_options(${Q_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS})
  # New inputs go to a corpus folder in the build tree; the committed seeds
  # are only read.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}-corpus)
  add_test(NAME ${Q_NAME}
    COMMAND sh -c "mkdir -p '${corpus}' && exec \"$0\" -max_total_time=\${QUORREL_FUZZ_SECONDS:-20} -rss_limit_mb=2048 -timeout=10 \"$@\""
            $<TARGET_FILE:${Q_NAME}> ${corpus} ${Q_SEEDS})
  add_dependencies(fuzz_all ${Q_NAME})
  set_tests_properties(${Q_NAME} PROPERTIES LABELS "fuzz;${Q_LABEL}"
    ENVIRONMENT "QUORREL_REGISTRY=${CMAKE_BINARY_DIR}/fuzz-registry;QUORREL_STATE=${CMAKE_BINARY_DIR}/fuzz-state")
endfunction()

# Every test registered with add_test (a tool's script test, an exports
# check) gets a registry and state folder of its own in the build tree;
# a test that names its own (set_tests_properties ENVIRONMENT, or a script
# that sets them) keeps those. GoogleTest programs get theirs per process
# from testkit/run-isolated.
get_property(quorrel_add_test_wrapped GLOBAL PROPERTY QUORREL_ADD_TEST_WRAPPED)
if(NOT quorrel_add_test_wrapped)
  # Wrapped once: a second wrap would make _add_test call the first wrap.
  set_property(GLOBAL PROPERTY QUORREL_ADD_TEST_WRAPPED ON)
  function(add_test)
    _add_test(${ARGV})
    if(ARGV0 STREQUAL "NAME")
      set(home ${CMAKE_BINARY_DIR}/test-home/${ARGV1})
      set_property(TEST ${ARGV1} APPEND PROPERTY ENVIRONMENT
        "QUORREL_STATE=${home}/state" "QUORREL_REGISTRY=${home}/registry")
    endif()
  endfunction()
endif()

include(GoogleTest OPTIONAL)
