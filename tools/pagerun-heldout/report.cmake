# Runs pagerun-heldout over the trained set in a scratch settings store
# seeded as the page tests seed theirs.
#   cmake -DTOOL=<pagerun-heldout> -DREG=<quorrel-reg> -DDICS=<set> -DBLANK=<blank.tif>
#         -DDEF=<order-full.def> -DSEED=<recognition.reg> -DPAGES=N -DWORK=<scratch> -P report.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)
execute_process(COMMAND ${REG} import ${SEED} RESULT_VARIABLE rc)
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel" ProductCode dword 2 RESULT_VARIABLE rc2)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "the settings were not made")
endif()
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --blank ${BLANK} --definition ${DEF} --pages ${PAGES}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pagerun-heldout failed: ${rc}")
endif()
