# A table of failures of the programs: each run ends with a failure status
# and what it prints names the file (or folder) it concerns and the code's
# text in words. The editor's box keeps its fixed text; standard error
# tells its failures apart.
#   cmake -DPAGERUN_SAMPLE=<pagerun-sample> -DQUORREL_LOG=<quorrel-log>
#         -DCLASSIFY=<quorrel-classify or empty> -DREVIEW=<quorrel-review or empty>
#         -DEDITOR=<sheetwright or empty>
#         -DPAGE=<order.tif> -DDEF=<order.def> -DWORK=<scratch> -P failure_reports_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)

# A definition with a syntax error (an attribute without its value), and a
# one-character image.
file(WRITE ${WORK}/syntax.def
  "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"form.tif\">\r\n<SHEET SRC=\"form.skl\">\r\n"
  "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\r\n"
  "<FIELD NAME=\"AMOUNT\" SEQ=1 TYPE=RECOG BOGUS= RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
  "\t<RECT U=220 D=270 L=200 R=400 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n")
file(WRITE ${WORK}/one.pgm "P2\n2 2\n255\n0 255\n255 0\n")
file(WRITE ${WORK}/text.bmp "not an image\n")
# The desktop programs' boxes are answered OK and written to standard error.
file(WRITE ${WORK}/answers "IDOK\nIDOK\n")
set(ENV{QUORREL_UI_SCRIPT} ${WORK}/answers)

# Each case: a name, the command ("^"-separated) and the patterns its
# output (standard output and error together) must hold, separated by "|".
set(cases
  "install into a missing set folder"
  "${PAGERUN_SAMPLE}^--install^${WORK}/missing-set^${WORK}/installed^--page^${PAGE}^${DEF}"
  "install +failed +code 00000002 +the file does not exist|set folder: ${WORK}/missing-set, install folder: ${WORK}/installed"

  "a definition with a syntax error"
  "${PAGERUN_SAMPLE}^--page^${PAGE}^${WORK}/syntax.def"
  "Q4vaOpenLibrary +failed +code e3002680 +書式定義情報ﾌｧｲﾙに構文の誤りがあります|file: ${WORK}/syntax.def|error list of ${WORK}/syntax.def written: ${WORK}/syntax.err"

  "a missing page"
  "${PAGERUN_SAMPLE}^--page^${WORK}/missing.tif^${DEF}"
  "Q4vaOpenPage +failed +code e1922230 +帳票ｲﾒｰｼﾞﾌｧｲﾙが存在しません|file: ${WORK}/missing.tif"
)
if(CLASSIFY)
  list(APPEND cases
    "classifying with no dictionaries installed"
    "${CLASSIFY}^${WORK}/one.pgm"
    "no recognition dictionaries are installed in the settings store ${WORK}/registry")
endif()
if(REVIEW)
  list(APPEND cases
    "reviewing with a definition that does not exist"
    "${REVIEW}^--recognise^${WORK}/missing.def^${PAGE}"
    "quorrel-review: ${WORK}/missing.def: the definition does not exist")
endif()

if(EDITOR)
  list(APPEND cases
    "the editor on a missing image"
    "${EDITOR}^${WORK}/missing.bmp^${WORK}/form.def^${WORK}/form.skl"
    "sheetwright: ${WORK}/missing.bmp: the file does not exist \\(code e7[0-9a-f]+2c00\\)|ﾌｧｲﾙの読み込みに失敗しました"

    "the editor on a text file named as an image"
    "${EDITOR}^${WORK}/text.bmp^${WORK}/form.def^${WORK}/form.skl"
    "sheetwright: ${WORK}/text.bmp: not a BMP or TIFF image the editor can read \\(code e7[0-9a-f]+2c00\\)|ﾌｧｲﾙの読み込みに失敗しました")
endif()

list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR c "${i} + 1")
  math(EXPR p "${i} + 2")
  list(GET cases ${i} name)
  list(GET cases ${c} command)
  list(GET cases ${p} patterns)
  string(REPLACE "|" ";" patterns "${patterns}")
  string(REPLACE "^" ";" command "${command}")
  execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(SEND_ERROR "${name}: exit status 0:\n${out}${err}")
  endif()
  foreach(want IN LISTS patterns)
    if(NOT "${out}${err}" MATCHES "${want}")
      message(SEND_ERROR "${name}: nothing matches \"${want}\":\n${out}${err}")
    endif()
  endforeach()
endforeach()

# The page API's failure record in the log file shows the code's text.
file(GLOB logs ${WORK}/state/*.log)
execute_process(COMMAND ${QUORREL_LOG} ${logs} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "e1922230: 帳票ｲﾒｰｼﾞﾌｧｲﾙが存在しません")
  message(SEND_ERROR "the log's failure record shows no text:\n${out}${err}")
endif()
