# Runs pagerun-heldout over the trained set in a scratch settings store
# seeded as the page tests seed theirs, then once more for 200 and 300 dpi
# over a copy of the set whose printed pattern dictionaries are made for
# that resolution: the fixed-pitch reader reads only at its dictionary's
# resolution and a set holds one dictionary of each font, so a scanner at
# another resolution is served by a set built for it.
#   cmake -DTOOL=<pagerun-heldout> -DREG=<quorrel-reg> -DBUILDER=<quorrel-dicbuild> -DDICS=<set>
#         -DBLANK=<blank.tif> -DDEF=<order-full.def> -DSEED=<recognition.reg> -DPAGES=N
#         -DWORK=<scratch> -P report.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../pagerun-sample/scratch_store.cmake)
message(STATUS "The shipped set (pattern dictionaries at 240 dpi), pages at 200, 240 and 300 dpi")
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --blank ${BLANK} --definition ${DEF} --pages ${PAGES}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pagerun-heldout failed: ${rc}")
endif()
foreach(dpi 200 300)
  set(patterns ${WORK}/patterns-${dpi})
  set(set ${WORK}/set-${dpi})
  execute_process(COMMAND ${BUILDER} --members TB --pattern-dpi ${dpi} --no-sheets --work ${patterns}.work ${patterns}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the pattern dictionaries at ${dpi} dpi were not made: ${rc}")
  endif()
  file(GLOB members ${DICS}/*.dic ${DICS}/*.ipl)
  file(MAKE_DIRECTORY ${set})
  file(COPY ${members} DESTINATION ${set} FOLLOW_SYMLINK_CHAIN)
  file(COPY ${patterns}/LEXDICTB.dic ${patterns}/LEXDICTM.dic DESTINATION ${set})
  message(STATUS "A set with its pattern dictionaries at ${dpi} dpi, pages at ${dpi} dpi")
  execute_process(COMMAND ${TOOL} --install ${set} ${WORK}/dic-${dpi} --blank ${BLANK} --definition ${DEF}
                          --pages ${PAGES} --dpi ${dpi}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pagerun-heldout failed at ${dpi} dpi: ${rc}")
  endif()
endforeach()
