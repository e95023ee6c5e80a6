# Reads one held-out page (level 3, 240 dpi, the shipped set) and requires
# its figures to say that a kind of field read right on it. The pages are
# drawn with other seeds than the report's, so the report's figures are
# never tuned on.
#   cmake -DTOOL=<pagerun-heldout> -DREG=<quorrel-reg> -DDICS=<set> -DBLANK=<blank.tif>
#         -DDEF=<order-full.def> -DSEED=<recognition.reg> -DWORK=<scratch>
#         -DPAGE_SEED=<seed> -DPAGE=<k> -DKIND=<kind as the figures name it> -DFIELDS=<fields of it>
#         -P page_test.cmake
if(NOT EXISTS ${DICS}/LEXDICP1.ipl)
  message("skipped: the trained dictionaries are not built (target dictionaries)")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../pagerun-sample/scratch_store.cmake)
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --blank ${BLANK} --definition ${DEF}
                        --first ${PAGE} --pages 1 --levels 3 --dpi 240 --seed ${PAGE_SEED} --verbose
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pagerun-heldout failed: ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "level 3: pages 1, read 1, refused 0")
  message(FATAL_ERROR "the page was refused:\n${out}")
endif()
if(NOT out MATCHES "${KIND} +fields +${FIELDS} right +${FIELDS} ")
  message(FATAL_ERROR "not every ${KIND} field read right:\n${out}")
endif()
