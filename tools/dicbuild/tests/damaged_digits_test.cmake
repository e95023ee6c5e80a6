# The builder over damaged real digits: a wrong magic number, images cut
# short, a label above 9, and a folder without them. Each run must stop with
# a message that names the damaged or missing file, never with a crash or a
# set trained without them.
#   cmake -DTOOL=<quorrel-dicbuild> -DDATA=<tools/dicdata/tests/data> -DWORK=<scratch> -P damaged_digits_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(READ ${DATA}/ten-digits-images images HEX)
file(READ ${DATA}/ten-digits-labels labels HEX)
string(LENGTH "${labels}" n)
math(EXPR keep "${n} - 2")
string(SUBSTRING "${labels}" 0 ${keep} bad_labels)
string(SUBSTRING "${images}" 8 -1 rest)
string(SUBSTRING "${images}" 0 200 short_images)

# A case: the folder's two files as hex text, and the file that is damaged.
function(run_case name images_hex labels_hex damaged)
  file(MAKE_DIRECTORY ${WORK}/${name})
  foreach(pair IN ITEMS "images;${images_hex}" "labels;${labels_hex}")
    list(GET pair 0 which)
    list(GET pair 1 hex)
    if(which STREQUAL "images")
      set(file ${WORK}/${name}/dev-images-idx3-ubyte)
    else()
      set(file ${WORK}/${name}/dev-labels-idx1-ubyte)
    endif()
    # CMake writes no raw bytes: printf turns the escaped hex into them.
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    execute_process(COMMAND printf "${escaped}" OUTPUT_FILE ${file})
  endforeach()
  execute_process(COMMAND ${TOOL} --digits --members A3 --no-sheets --mnist ${WORK}/${name}
                          --work ${WORK}/${name}.work ${WORK}/${name}.set
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${name}: the builder answered ${rc}, not 1: ${err}")
  endif()
  if(NOT err MATCHES "${WORK}/${name}/${damaged}")
    message(FATAL_ERROR "${name}: the message does not name ${damaged}: ${err}")
  endif()
endfunction()

run_case(magic "00000000${rest}" "${labels}" dev-images-idx3-ubyte)
run_case(short "${short_images}" "${labels}" dev-images-idx3-ubyte)
run_case(label "${images}" "${bad_labels}0a" dev-labels-idx1-ubyte)

file(MAKE_DIRECTORY ${WORK}/missing)
execute_process(COMMAND ${TOOL} --digits --members A3 --no-sheets --mnist ${WORK}/missing
                        --work ${WORK}/missing.work ${WORK}/missing.set
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "${WORK}/missing/dev-images-idx3-ubyte")
  message(FATAL_ERROR "missing: the builder answered ${rc} without naming the missing digits: ${err}")
endif()
if(EXISTS ${WORK}/missing.set/LEXDICA3.dic)
  message(FATAL_ERROR "missing: a set was written without the real digits")
endif()
file(REMOVE_RECURSE ${WORK})
