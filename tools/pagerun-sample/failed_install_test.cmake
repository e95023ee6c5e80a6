# An install that fails part way changes nothing recognition reads: the
# filled order form is recognised over the trained set; an install of the
# set into a folder where a member's name (the seventh's, after six others)
# is taken by a folder fails with status 1 and names that member;
# the settings of the installed sets are as before it, and the page is
# recognised again into the same result text.
#   cmake -DTOOL=<pagerun-sample> -DREG=<quorrel-reg> -DPAGE=<order.tif>
#         -DDICS=<trained set> -DDEF=<order.def> -DSEED=<recognition.reg>
#         -DWORK=<scratch> -P failed_install_test.cmake
if(NOT EXISTS ${DICS}/LEXDICP1.ipl)
  message("skipped: the trained dictionaries are not built (target dictionaries)")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)
execute_process(COMMAND ${REG} import ${SEED} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the seed settings were not imported: ${rc}\n${out}\n${err}")
endif()

execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --page ${PAGE} --recognise ${WORK}/before.txt ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaRecogPage +ok +code 00000000" OR NOT EXISTS ${WORK}/before.txt)
  message(FATAL_ERROR "the page was not recognised over the installed set: ${rc}\n${out}\n${err}")
endif()

set(config "HKLM\\SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Config")
execute_process(COMMAND ${REG} export ${config} ${WORK}/settings-before.reg RESULT_VARIABLE rc)
file(STRINGS ${DICS}/LEXDICP1.ipl members REGEX "^\"Member\"")
list(GET members 6 seventh)
string(REGEX REPLACE "^\"Member\" +\"([^\"]+)\".*" "\\1" seventh "${seventh}")
file(MAKE_DIRECTORY ${WORK}/blocked/${seventh})
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/blocked --page ${PAGE} ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "\n  file: ${WORK}/blocked/${seventh}\n" named)
if(NOT rc EQUAL 1 OR NOT out MATCHES "install +failed +code 00000005" OR named EQUAL -1)
  message(FATAL_ERROR "the install did not fail on ${seventh}: ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${REG} export ${config} ${WORK}/settings-after.reg RESULT_VARIABLE rc)
file(READ ${WORK}/settings-before.reg settings_before)
file(READ ${WORK}/settings-after.reg settings_after)
if(NOT settings_after STREQUAL settings_before)
  message(SEND_ERROR "the failed install changed the settings:\n${settings_before}\nto:\n${settings_after}")
endif()
file(GLOB left RELATIVE ${WORK}/blocked ${WORK}/blocked/*)
if(NOT left STREQUAL seventh)
  message(SEND_ERROR "the failed install left files in its folder: ${left}")
endif()

execute_process(COMMAND ${TOOL} --page ${PAGE} --recognise ${WORK}/after.txt ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaRecogPage +ok +code 00000000")
  message(FATAL_ERROR "the page was not recognised after the failed install: ${rc}\n${out}\n${err}")
endif()
file(READ ${WORK}/before.txt before HEX)
file(READ ${WORK}/after.txt after HEX)
if(NOT after STREQUAL before)
  file(READ ${WORK}/before.txt before)
  file(READ ${WORK}/after.txt after)
  message(FATAL_ERROR "the result text differs after the failed install:\n${before}\nto:\n${after}")
endif()
