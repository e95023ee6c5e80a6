# rrtool on the sample: the rewrite equals the golden text, and an error
# text gives exit code 1 with its line and column.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} -q -o ${WORK}/out.txt ${DATA}/data/sample.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rrtool failed on the sample: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.txt ${DATA}/golden/sample_rewrite.txt
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "rrtool's rewrite differs from the golden text")
endif()
execute_process(COMMAND ${TOOL} -q -p -o ${WORK}/out.bin ${DATA}/data/sample.txt RESULT_VARIABLE rc)
file(SIZE ${WORK}/out.bin size)
if(NOT rc EQUAL 0 OR NOT size EQUAL 347)
  message(FATAL_ERROR "packed output: rc ${rc}, ${size} bytes")
endif()
execute_process(COMMAND ${TOOL} ${DATA}/errors/syntax.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES ":3:21: error -4")
  message(FATAL_ERROR "error report: rc ${rc}, ${err}")
endif()
execute_process(COMMAND ${TOOL} ${DATA}/data/sample.txt RESULT_VARIABLE rc OUTPUT_VARIABLE tree)
if(NOT rc EQUAL 0 OR NOT tree MATCHES "FIELD \"郵便番号\" SEQ=1 type=RECOG")
  message(FATAL_ERROR "tree: ${tree}")
endif()

# The packed form is written only: reading it is refused, exit 2.
execute_process(COMMAND ${TOOL} ${WORK}/out.bin RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "out.bin: the packed form cannot be read" OR NOT out STREQUAL "")
  message(FATAL_ERROR "packed input: rc ${rc}, ${err}")
endif()
file(WRITE ${WORK}/marker.txt "  PACKEDRR <DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n")
execute_process(COMMAND ${TOOL} ${WORK}/marker.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "packed form cannot be read")
  message(FATAL_ERROR "packed marker: rc ${rc}, ${err}")
endif()

# Positions past the library's 16-bit counters are counted in full: the
# syntax error of errors/syntax.txt (line 3) moved down by 200000 lines.
file(STRINGS ${DATA}/errors/syntax.txt lines)
list(GET lines 0 first)
list(SUBLIST lines 1 -1 rest)
list(JOIN rest "\n" rest)
string(REPEAT "\n" 200000 blank)
file(WRITE ${WORK}/long.txt "${first}\n${blank}${rest}\n")
execute_process(COMMAND ${TOOL} ${WORK}/long.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "long.txt:200003:21: error -4")
  message(FATAL_ERROR "long text error report: rc ${rc}, ${err}")
endif()

# 16-bit numbers are shown as the unsigned values the text gives.
file(READ ${DATA}/data/sample.txt sample)
string(REPLACE "SEQ=1 " "SEQ=40000 " big_seq "${sample}")
string(REPLACE "L=100 " "L=65000 " big_seq "${big_seq}")
file(WRITE ${WORK}/seq.txt "${big_seq}")
execute_process(COMMAND ${TOOL} ${WORK}/seq.txt RESULT_VARIABLE rc OUTPUT_VARIABLE tree ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT tree MATCHES "SEQ=40000 type=RECOG [^\n]* box=\\(65000,")
  message(FATAL_ERROR "unsigned numbers: rc ${rc} ${err}\n${tree}")
endif()

# A bad argument: one line naming it, then the usage line.
execute_process(COMMAND ${TOOL} -x ${DATA}/data/sample.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err STREQUAL "rrtool: bad argument: unknown option -x\nusage: rrtool [check|ai] [-q] [-p] [-o OUT] FILE | rrtool csv [-s SEP] [-Q QUOTE] [-t TERM] FILE\n")
  message(FATAL_ERROR "bad argument: rc ${rc}, ${err}")
endif()
execute_process(COMMAND ${TOOL} ${WORK}/missing.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "rrtool: cannot read [^\n]*missing.txt: the file does not exist \\(error 2\\)")
  message(FATAL_ERROR "missing input: rc ${rc}, ${err}")
endif()

# check: a postal code of six digits fails its check, a total that is the
# sum holds; the written result carries the statuses.
set(head "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\">\n")
set(zip "<FIELD NAME=\"ZIP\" SEQ=1 TYPE=RECOG STATUS=OK L=1 R=90 U=1 D=9>\n<POST CHK=\"LEN(ZIP) = 7\" MUKO=FALSE></POST>\n")
foreach(d 1 2 3 4 5 6)
  string(APPEND zip "<CHAR L=1 R=9 U=1 D=9 STATUS=OK CODE=JIS8>[${d}]0</CHAR>\n")
endforeach()
string(APPEND zip "</FIELD>\n")
set(sum "<FIELD NAME=\"A\" SEQ=2 TYPE=RECOG STATUS=OK L=1 R=90 U=1 D=9>\n<CHAR L=1 R=9 U=1 D=9 STATUS=OK CODE=JIS8>[4]0</CHAR>\n</FIELD>\n")
string(APPEND sum "<FIELD NAME=\"T\" SEQ=3 TYPE=RECOG STATUS=OK L=1 R=90 U=1 D=9>\n<POST CHK=\"NUM(T) = NUM(A) + 1\" MUKO=FALSE></POST>\n")
string(APPEND sum "<CHAR L=1 R=9 U=1 D=9 STATUS=OK CODE=JIS8>[5]0</CHAR>\n</FIELD>\n")
file(WRITE ${WORK}/checks.txt "${head}${zip}${sum}")
execute_process(COMMAND ${TOOL} check -q -o ${WORK}/checked.txt ${WORK}/checks.txt RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "page 1 field \"ZIP\": status 2 LOGERR\npage 1 field \"T\": status 0\n")
  message(FATAL_ERROR "check: rc ${rc}\n${out}\n${err}")
endif()
file(READ ${WORK}/checked.txt checked)
if(NOT checked MATCHES "NAME=\"ZIP\" SEQ=1 TYPE=RECOG STATUS=LOGERR")
  message(FATAL_ERROR "checked result:\n${checked}")
endif()

# csv: the default form, and separator, quote and terminator of one's own.
execute_process(COMMAND ${TOOL} csv ${WORK}/checks.txt RESULT_VARIABLE rc OUTPUT_FILE ${WORK}/record.csv)
file(READ ${WORK}/record.csv out HEX)
# "123456","4","5" CR LF
if(NOT rc EQUAL 0 OR NOT out STREQUAL "22313233343536222c2234222c2235220d0a")
  message(FATAL_ERROR "csv: rc ${rc} [${out}]")
endif()
execute_process(COMMAND ${TOOL} csv -s tab -Q none -t "|" ${WORK}/checks.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "123456\t4\t5|")
  message(FATAL_ERROR "csv options: rc ${rc} [${out}]")
endif()
execute_process(COMMAND ${TOOL} csv -s ab ${WORK}/checks.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "csv bad separator: rc ${rc} ${err}")
endif()

# ai: with the recording doubles of the knowledge libraries (which hand the
# candidates back as they came) a name group is processed and its fields
# and characters become OK (no STATUS is written for OK); a group naming a missing reading field fails with its error
# word, exit 3, and the result is still written.
set(name "<AI NAME=\"n\" TYPE=NAME KANJI=\"K\" YOMI=\"Y\">\n")
set(kanji "<FIELD NAME=\"K\" SEQ=1 TYPE=RECOG STATUS=REJECT L=1 R=90 U=1 D=9>\n<CHAR L=1 R=9 U=1 D=9 STATUS=REJECT CODE=JIS8>[A]5[B]9</CHAR>\n</FIELD>\n")
set(yomi "<FIELD NAME=\"Y\" SEQ=2 TYPE=RECOG STATUS=REJECT L=1 R=90 U=1 D=9>\n<CHAR L=1 R=9 U=1 D=9 STATUS=REJECT CODE=JIS8>[C]5</CHAR>\n</FIELD>\n")
file(WRITE ${WORK}/ai.txt "${head}${name}${kanji}${yomi}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUORREL_LIB_DIR=${SAGE} ${TOOL} ai -q -o ${WORK}/ai_out.txt ${WORK}/ai.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "page 1: knowledge processing done (0x00000000)\n")
  message(FATAL_ERROR "ai: rc ${rc}\n${out}\n${err}")
endif()
file(READ ${WORK}/ai_out.txt processed)
if(NOT processed MATCHES "NAME=\"K\" SEQ=1 TYPE=RECOG L=1" OR NOT processed MATCHES "NAME=\"Y\" SEQ=2 TYPE=RECOG L=1"
   OR processed MATCHES "STATUS=REJECT")
  message(FATAL_ERROR "ai result:\n${processed}")
endif()
string(REPLACE "YOMI=\"Y\"" "YOMI=\"none\"" missing "${head}${name}${kanji}${yomi}")
file(WRITE ${WORK}/ai_missing.txt "${missing}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUORREL_LIB_DIR=${SAGE} ${TOOL} ai -q -o ${WORK}/ai_missing_out.txt ${WORK}/ai_missing.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 3 OR NOT out STREQUAL "page 1: knowledge processing failed (0x13020000)\n" OR NOT EXISTS ${WORK}/ai_missing_out.txt)
  message(FATAL_ERROR "ai missing field: rc ${rc}\n${out}")
endif()
