# A member of the installed set that is damaged fails the library's open
# with the recognition library's code, and the sample driver's failure names
# that dictionary file instead of the definition; an install that cannot put
# a member in place names that member too.
#   cmake -DTOOL=<pagerun-sample> -DPAGE=<page.tif> -DDICS=<sample set>
#         -DDEF=<definition> -DWORK=<scratch folder> -P damaged_dictionary_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --page ${PAGE} ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/dic/LEXDICA4.dic)
  message(FATAL_ERROR "the sample set did not install and open: ${rc}\n${out}\n${err}")
endif()

# What a broken install leaves: the member's name over bytes of no dictionary.
string(REPEAT "no dictionary " 8 damaged)
file(WRITE ${WORK}/dic/LEXDICA4.dic "${damaged}")
execute_process(COMMAND ${TOOL} --page ${PAGE} ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "\n  file: ${WORK}/dic/LEXDICA4.dic\n" named)
if(rc EQUAL 0 OR NOT out MATCHES "Q4vaOpenLibrary +failed +code e0002845" OR named EQUAL -1)
  message(FATAL_ERROR "the damaged dictionary was not named: ${rc}\n${out}\n${err}")
endif()

# A folder where the install puts a member: the install fails on that file.
file(MAKE_DIRECTORY ${WORK}/blocked/LEXDICA4.dic)
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/blocked --page ${PAGE} ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "\n  file: ${WORK}/blocked/LEXDICA4.dic\n" named)
if(NOT rc EQUAL 1 OR NOT out MATCHES "install +failed +code 00000005" OR named EQUAL -1)
  message(FATAL_ERROR "the member the install failed on was not named: ${rc}\n${out}\n${err}")
endif()
