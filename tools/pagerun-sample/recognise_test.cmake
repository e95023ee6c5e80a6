# The recognition sample: the filled order form, drawn at build time, is
# recognised over the trained dictionaries with the seed settings imported
# into a registry of the test's own, and every field reads as drawn. The
# committed seed settings are the ones the settings program writes.
#   cmake -DTOOL=<pagerun-sample> -DSETTINGS_TOOL=<pagerun-sample-settings>
#         -DREG=<quorrel-reg> -DPAGE=<order.tif> -DDICS=<trained set>
#         -DDEF=<order.def> -DSEED=<recognition.reg> -DWORK=<scratch> -P recognise_test.cmake
if(NOT EXISTS ${DICS}/LEXDICP1.ipl)
  message("skipped: the trained dictionaries are not built (target dictionaries)")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)

execute_process(COMMAND ${SETTINGS_TOOL} OUTPUT_FILE ${WORK}/settings.reg RESULT_VARIABLE rc)
file(READ ${WORK}/settings.reg written)
file(READ ${SEED} committed)
if(NOT rc EQUAL 0 OR NOT written STREQUAL committed)
  message(FATAL_ERROR "the committed seed settings differ from what the settings program writes")
endif()

execute_process(COMMAND ${REG} import ${SEED} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the seed settings were not imported: ${rc}\n${out}\n${err}")
endif()

# Under each mark form: character elements (the default), then mark elements.
foreach(product 0 2)
  execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel" ProductCode dword ${product}
                  RESULT_VARIABLE rc)
  execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic${product} --page ${PAGE}
                          --recognise ${WORK}/order${product}.txt ${DEF}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaRecogPage +ok +code 00000000" OR NOT out MATCHES "parsed: 0\n")
    message(FATAL_ERROR "the page was not recognised: ${rc}\n${out}\n${err}")
  endif()
  # Name, status and value of each field, as drawn (full-width under
  # Shift-JIS output, blanks for the empty positions).
  foreach(want
      "帳票ID +OK [^\n]*\"０００１\""
      "金額1 +OK [^\n]*\"１２５００　　　\""
      "金額2 +OK [^\n]*\"３４８０　　　　\""
      "合計 +OK [^\n]*\"１５９８０　　　\""
      "フリガナ +OK [^\n]*\"ヤマタ゛タロウ　　　\"")
    if(NOT out MATCHES "${want}")
      message(FATAL_ERROR "ProductCode ${product}: no line matches ${want}:\n${out}")
    endif()
  endforeach()
  if(product EQUAL 2)
    foreach(want "mark \"１\" not checked" "mark \"２\" checked" "mark \"３\" not checked" "mark \"４\" not checked")
      if(NOT out MATCHES "${want}")
        message(FATAL_ERROR "the marks were not read as drawn (${want}):\n${out}")
      endif()
    endforeach()
  else()
    # As characters, the ticked box comes first with its mark text ("[２]0[　]"
    # in Shift-JIS), an empty one with the blank ("[　]0[１]").
    file(READ ${WORK}/order${product}.txt doc HEX)
    if(NOT doc MATCHES "5b82515d305b81405d" OR NOT doc MATCHES "5b81405d305b82505d"
       OR NOT doc MATCHES "5b81405d305b82525d" OR NOT doc MATCHES "5b81405d305b82535d")
      message(FATAL_ERROR "the marks were not written as drawn:\n${out}")
    endif()
  endif()
endforeach()
