# A scaled held-out page at 240 dpi (1 % wide, 1.1 % short) whose sheet-ID
# pass lost a position of the ID to a speck beside the printed row, so the
# page was refused while the full pass aligned it: with the sample form's
# ID rectangle reaching over the band the fixed-pitch reader searches, its
# noise cut clears the speck and the page is read as its form.
#   cmake -DTOOL=<pagerun-heldout> -DREG=<quorrel-reg> -DDICS=<set> -DBLANK=<blank.tif>
#         -DDEF=<order-full.def> -DSEED=<recognition.reg> -DWORK=<scratch> -P sheet_id_test.cmake
if(NOT EXISTS ${DICS}/LEXDICP1.ipl)
  message("skipped: the trained dictionaries are not built (target dictionaries)")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)
execute_process(COMMAND ${REG} import ${SEED} RESULT_VARIABLE rc)
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel" ProductCode dword 2 RESULT_VARIABLE rc2)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "the settings were not made")
endif()
# Seed 3, level 3, page 4: its ID read short.
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --blank ${BLANK} --definition ${DEF}
                        --first 4 --pages 1 --levels 3 --dpi 240 --seed 3 --verbose
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pagerun-heldout failed: ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "level 3: pages 1, read 1, refused 0")
  message(FATAL_ERROR "a page was refused for its sheet ID:\n${out}")
endif()
if(NOT out MATCHES "sheet ID +fields +1 right +1 ")
  message(FATAL_ERROR "the sheet ID did not read on every page:\n${out}")
endif()
