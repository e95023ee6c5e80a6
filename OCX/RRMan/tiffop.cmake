# The TIFF helpers of the result management control (`tiffop`): a static
# part with hidden symbols over PHRASEBANK, which RESULTDESK links and
# READPANEL compiles in too. Included once, from wherever the first of them
# is built.
include_guard(GLOBAL)
find_package(TIFF REQUIRED)

quorrel_part(NAME tiffop STATIC SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiffop.cpp)
target_include_directories(tiffop PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tiffop PUBLIC phrasebank verdictlib platform)

quorrel_test(NAME tiffop_tests LABEL resultdesk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tiffop_test.cpp
  LIBS tiffop phrasebank platform testkit TIFF::TIFF)

quorrel_fuzz(NAME tiffop_fuzz LABEL resultdesk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/tiffop_fuzz.cpp
  LIBS tiffop phrasebank platform
  SEEDS ${PROJECT_SOURCE_DIR}/outside/HARBORLIB/tests/fuzz-seeds/tiff)
