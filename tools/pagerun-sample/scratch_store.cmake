# Included by the page scripts: empties WORK and points the settings store
# and the state folder at it, the store seeded with the settings in SEED
# (as the page tests seed theirs) and the product code the recognition
# run asks for.
#   REG=<quorrel-reg> SEED=<recognition.reg> WORK=<scratch>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)
execute_process(COMMAND ${REG} import ${SEED} RESULT_VARIABLE rc)
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel" ProductCode dword 2 RESULT_VARIABLE rc2)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "the settings were not made")
endif()
