# The writer's command line: a sample set checks clean; a member cut short
# and a list naming a path instead of a member are both found.
#   cmake -DTOOL=<dicwriter> -DWORK=<scratch folder> -P cli_test.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${TOOL} sample ${WORK}/set --key CliSet RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sample failed: ${rc}")
endif()
execute_process(COMMAND ${TOOL} check ${WORK}/set RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a fresh sample set has findings: ${out}")
endif()

execute_process(COMMAND truncate -s 100 ${WORK}/set/LEXDICA4.dic)
execute_process(COMMAND ${TOOL} check ${WORK}/set RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "LEXDICA4.dic: truncated")
  message(FATAL_ERROR "a truncated member was not found: ${rc} ${out}")
endif()

file(WRITE ${WORK}/bad/LEXDICP1.ipl "\"Key\" \"Bad\"\n\"Title\" \"t\"\n\"Open Flag\" \"1\"\n\"Member\" \"..\\\\x\"\n")
execute_process(COMMAND ${TOOL} check ${WORK}/bad RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "not a member name")
  message(FATAL_ERROR "a path as member name was not found: ${rc} ${out}")
endif()
# A title that would be cut at its quote is refused, and no list is written.
execute_process(COMMAND ${TOOL} list ${WORK}/quoted Quoted "cut \"here\"" 1 LEXDICA4.dic
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/quoted/LEXDICP1.ipl)
  message(FATAL_ERROR "a title with a quote was written: ${rc} ${err}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../toolkit/expect.cmake)

# check: a listed member missing or a folder, directives and members given
# twice are all findings.
execute_process(COMMAND ${TOOL} sample ${WORK}/faults --key Faults)
file(REMOVE ${WORK}/faults/LEXDICA3.dic)
file(REMOVE ${WORK}/faults/LEXDICA5.dic)
file(MAKE_DIRECTORY ${WORK}/faults/LEXDICA5.dic)
file(READ ${WORK}/faults/LEXDICP1.ipl list)
file(WRITE ${WORK}/faults/LEXDICP1.ipl "${list}\"Title\" \"again\"\r\n\"Member\" \"LEXDICA4.dic\"\r\n")
execute_process(COMMAND ${TOOL} check ${WORK}/faults RESULT_VARIABLE rc OUTPUT_VARIABLE out)
foreach(want "LEXDICA3.dic: missing \\(error 2\\)" "LEXDICA5.dic: a folder, not a member file"
             "LEXDICP1.ipl: \"Title\" given 2 times" "LEXDICA4.dic: listed more than once")
  if(rc EQUAL 0 OR NOT out MATCHES "${want}")
    message(FATAL_ERROR "check did not report ${want}: ${rc}\n${out}")
  endif()
endforeach()

# list: a list its own check rejects never replaces a good one.
file(READ ${WORK}/set/LEXDICP1.ipl good)
expect(1 "LEXDICB9.dic: not a member name[^\n]*\n.*was not written" ${TOOL} list ${WORK}/set CliSet t 1 LEXDICA4.dic LEXDICB9.dic)
file(REMOVE ${WORK}/set/LEXDICA3.dic)
expect(1 "LEXDICA3.dic: missing" ${TOOL} list ${WORK}/set CliSet t 1 LEXDICA3.dic)
file(READ ${WORK}/set/LEXDICP1.ipl after)
if(NOT good STREQUAL after)
  message(FATAL_ERROR "a rejected list replaced the good one")
endif()

# Numbers are range-checked; a bad argument is named before the usage line.
expect(2 "^dicwriter: bad argument: open flag 7 \\(0 or 1\\)\nusage: dicwriter sample " ${TOOL} sample ${WORK}/flag --open-flag 7)
expect(2 "open flag 99999999999999999999 \\(0 or 1\\)" ${TOOL} list ${WORK}/set CliSet t 99999999999999999999 LEXDICA4.dic)
if(EXISTS ${WORK}/flag)
  message(FATAL_ERROR "a set was written for a bad open flag")
endif()

# Key and title typed in UTF-8 are written in Shift-JIS.
execute_process(COMMAND ${TOOL} sample ${WORK}/kana --key "見本" --title "サンプル" RESULT_VARIABLE rc)
file(READ ${WORK}/kana/LEXDICP1.ipl hex HEX)
# 見本 = 8C A9 96 7B, サンプル = 83 54 83 93 83 76 83 8B
if(NOT rc EQUAL 0 OR NOT hex MATCHES "8ca9967b" OR NOT hex MATCHES "835483938376838b")
  message(FATAL_ERROR "key and title not in Shift-JIS (${rc}): ${hex}")
endif()

# pack: a name outside the member table, or a payload not of its member's
# form, writes nothing.
file(WRITE ${WORK}/junk.bin "not a class table")
expect(1 "the payload [^\n]*junk.bin does not hold the form of LEXDICA4.dic: the data is not valid \\(error 13\\)" ${TOOL} pack LEXDICA4.dic ${WORK}/junk.bin ${WORK}/packed)
expect(1 "LEXDICZZ.dic is not a member name" ${TOOL} pack LEXDICZZ.dic ${WORK}/junk.bin ${WORK}/packed)
if(EXISTS ${WORK}/packed/LEXDICA4.dic OR EXISTS ${WORK}/packed/LEXDICZZ.dic)
  message(FATAL_ERROR "pack wrote a member it refused")
endif()
message(STATUS "dicwriter command line ok")
