# The sample driver: a drawn page opens with the sample definition over an
# installed dictionary set, is written as PBM and handed back with a
# rotation (the block keeps describing the caller's page); a missing page
# makes it fail.
#   cmake -DTOOL=<pagerun-sample> -DPAGE=<page.tif> -DDICS=<sample set>
#         -DDEF=<definition> -DWORK=<scratch folder> -P cli_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic --page ${PAGE} --source Sample
                        --write-pbm ${WORK}/page.pbm ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaOpenPage +ok" OR NOT out MATCHES "page: 1654 x 2339 dots, 208 bytes per line, rotation 0, 200 x 200 dpi"
   OR NOT out MATCHES "black pixels: [1-9]" OR NOT EXISTS ${WORK}/page.pbm)
  message(FATAL_ERROR "the drawn page did not open: ${rc}\n${out}\n${err}")
endif()
string(REGEX MATCH "black pixels: [0-9]+" black "${out}")

execute_process(COMMAND ${TOOL} --pbm ${WORK}/page.pbm --rotation 1 ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaSetPage +ok" OR NOT out MATCHES "page: 1654 x 2339 dots, 208 bytes per line, rotation 1"
   OR NOT out MATCHES "${black}")
  message(FATAL_ERROR "the handed-over page was not set: ${rc}\n${out}\n${err}")
endif()

execute_process(COMMAND ${TOOL} --page ${WORK}/missing.tif ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT out MATCHES "Q4vaOpenPage +failed +code e1922230")
  message(FATAL_ERROR "a missing page did not fail: ${rc}\n${out}\n${err}")
endif()

# A turned, shifted scan of the sheet aligns to the form by its edges, and
# the working page is written with the converted reading rectangles.
execute_process(COMMAND ${PAGE_TOOL} ${WORK}/scan.tif --scan 63 0.8 12 -9
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the scan was not drawn: ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${TOOL} --page ${WORK}/scan.tif --align ${WORK}/aligned.png ${EDGE_DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "method: 2 \\(sheet edges\\)" OR NOT out MATCHES "align +ok +code 00000000"
   OR NOT out MATCHES "edge record, page: scale" OR NOT out MATCHES "reading rectangles drawn: 11"
   OR NOT EXISTS ${WORK}/aligned.png)
  message(FATAL_ERROR "the scan did not align: ${rc}\n${out}\n${err}")
endif()

# The empty result of the sample form, in a registry of the test's own that
# holds the code kind. Its BMP image field carries an empty SRC, which the
# review side's parser refuses at that field's line.
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel\\OUTPUT" KindOfCode dword 32
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the code kind was not set: ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${TOOL} --install ${DICS} ${WORK}/dic2 --page ${PAGE} --template ${WORK}/template.txt ${DEF}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK}/template.txt template)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaMakeTemplate +ok +code 00000000" OR NOT out MATCHES "parsed: -[0-9]+ at line"
   OR NOT template MATCHES "TYPE=IMAGE IMG_TYPE=BMP STATUS=OK SRC=\"\">")
  message(FATAL_ERROR "the template was not written: ${rc}\n${out}\n${err}")
endif()
