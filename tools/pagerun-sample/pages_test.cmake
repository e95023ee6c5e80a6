# A series of filled order forms recognised end to end, under a definition
# of the whole form that the page program builds and writes with the
# definition library (with a row of handwritten digits and a round-mark
# field beside the printed ones). The sheet ID and the two amounts are
# read by the fixed-pitch reader (PRINT_ANK_B), the total and the reading
# by the free-pitch one. Each page has its own amounts,
# reading, handwritten digits, ticked box and circled label, is shifted up
# to 5 mm and turned up
# to 1 degree on a dark backing with specks of noise, and every third page
# carries a wrong total. Each page is written as a G4 TIFF and as a BMP and
# recognised from both under KindOfCode 32 and 1, odd pages under
# ProductCode 2 and even ones under ProductCode 0.
# Held: the form and sheet ID are found, every document parses, both files
# of a page give the same document byte for byte, every field's box lies
# within 3 dots of where the page truly has its reading rectangle, every
# mark of both mark fields reads as drawn (CHECKED under ProductCode 2),
# the post-check gives
# LOGERR on the pages with a wrong total and on no page whose digits read as
# drawn, at least 99 % of the printed digits (and of the fixed-pitch ones
# alone) and 97 % of the katakana read as drawn, a field that does not read as drawn is rejected (at most two
# substituted characters over all pages pass), and each field reads alike
# under both code kinds. The handwritten digits are reported, not held.
# Pages lying a quarter turn either way are
# recognised upright, with the call's code saying so, and closing each
# writes its file back upright.
#   cmake -DTOOL=<pagerun-sample> -DPAGE_TOOL=<pagerun-sample-filled> -DREG=<quorrel-reg>
#         -DDICS=<trained set> -DSEED=<recognition.reg> -DWORK=<scratch>
#         [-DPAGES=12] -P pages_test.cmake
if(NOT EXISTS ${DICS}/LEXDICP1.ipl)
  message("skipped: the trained dictionaries are not built (target dictionaries)")
  return()
endif()
if(NOT PAGES)
  set(PAGES 12)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/scratch_store.cmake)
set(install --install ${DICS} ${WORK}/dic)
set(DEF ${WORK}/order.def)
execute_process(COMMAND ${PAGE_TOOL} --definition ${DEF} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the definition was not built: ${rc}\n${out}\n${err}")
endif()

# Counts the three-byte UTF-8 characters of `got` that equal those of `want`
# at the same place (every full-width character here takes three bytes).
function(tally want got right_var all_var)
  string(LENGTH "${want}" n)
  set(right 0)
  set(all 0)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${want}" ${i} 3 w)
    string(SUBSTRING "${got}" ${i} 3 g)
    if(NOT w STREQUAL "　")
      math(EXPR all "${all} + 1")
      if(w STREQUAL g)
        math(EXPR right "${right} + 1")
      endif()
    endif()
    math(EXPR i "${i} + 3")
  endwhile()
  set(${right_var} ${right} PARENT_SCOPE)
  set(${all_var} ${all} PARENT_SCOPE)
endfunction()

# Whether each field's box in the tool's output `out` lies within 3 dots of
# the true box the page program printed in `drawn` ("truth NAME L R U D").
function(check_boxes drawn out what)
  string(REGEX MATCHALL "truth [^\n]*" truths "${drawn}")
  foreach(line IN LISTS truths)
    string(REGEX MATCH "^truth ([^ ]+) (-?[0-9]+) (-?[0-9]+) (-?[0-9]+) (-?[0-9]+)$" _ "${line}")
    set(name ${CMAKE_MATCH_1})
    set(want ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5})
    if(NOT out MATCHES "\n  ${name} +[A-Z]+ +L=([0-9]+) R=([0-9]+) U=([0-9]+) D=([0-9]+)")
      message(FATAL_ERROR "${what}: no box for ${name}\n${out}")
    endif()
    set(got ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    foreach(k RANGE 3)
      list(GET want ${k} w)
      list(GET got ${k} g)
      math(EXPR d "${g} - ${w}")
      if(d GREATER 3 OR d LESS -3)
        message(FATAL_ERROR "${what}: the box of ${name} is L R U D ${got}, truly ${want}\n${out}")
      endif()
    endforeach()
  endforeach()
endfunction()

set(digits_right 0)
set(digits_all 0)
set(fixed_right 0)  # the amounts', read by the fixed-pitch reader
set(fixed_all 0)
set(kana_right 0)
set(kana_all 0)
set(substituted 0)
set(hand_right 0)
set(hand_all 0)
foreach(n RANGE 1 ${PAGES})
  execute_process(COMMAND ${PAGE_TOOL} ${WORK}/p${n}.tif --page ${n} RESULT_VARIABLE rc OUTPUT_VARIABLE drawn)
  execute_process(COMMAND ${PAGE_TOOL} ${WORK}/p${n}.bmp --page ${n} --bmp RESULT_VARIABLE rc2 OUTPUT_QUIET)
  if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "page ${n} was not drawn")
  endif()
  math(EXPR product "2 * (${n} % 2)")
  execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel" ProductCode dword ${product})
  foreach(kind 32 1)
    execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel\\OUTPUT" KindOfCode dword ${kind})
    foreach(file tif bmp)
      execute_process(COMMAND ${TOOL} ${install} --page ${WORK}/p${n}.${file} --recognise ${WORK}/r${n}-${kind}.${file}.txt
                      ${DEF} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      set(install)
      if(NOT rc EQUAL 0 OR NOT out MATCHES "Q4vaRecogPage +ok +code 00000000" OR NOT out MATCHES "parsed: 0\n")
        message(FATAL_ERROR "page ${n} (${file}), KindOfCode ${kind}: not recognised\n${out}\n${err}")
      endif()
    endforeach()
    file(READ ${WORK}/r${n}-${kind}.tif.txt doc HEX)
    file(READ ${WORK}/r${n}-${kind}.bmp.txt bmp_doc HEX)
    if(NOT doc STREQUAL bmp_doc)
      message(FATAL_ERROR "page ${n}, KindOfCode ${kind}: the BMP and the TIFF give different documents")
    endif()
    set(doc_hex "${doc}")
    file(READ ${WORK}/r${n}-${kind}.tif.txt doc)
    # The class carries the form's title and sheet ID: <CLASS LABEL="注文書"
    # SID="0001">, looked for in the document's Shift-JIS bytes as
    # hexadecimal text.
    if(NOT doc_hex MATCHES "3c434c415353204c4142454c3d22928d95b68f9122205349443d2230303031223e")
      message(FATAL_ERROR "page ${n}: the form was not chosen by its sheet ID, or its class lacks the title\n${out}")
    endif()
    if(product EQUAL 2 AND NOT doc MATCHES "CHECKED")
      message(FATAL_ERROR "page ${n}: ProductCode 2 writes no CHECKED mark\n${out}")
    endif()
    check_boxes("${drawn}" "${out}" "page ${n}, KindOfCode ${kind}")
    # Marks: the ticked box alone is checked, and the circled label alone
    # of the round-mark field.
    string(REGEX MATCH "ticked ([1-4])" _ "${drawn}")
    set(ticked ${CMAKE_MATCH_1})
    string(REGEX MATCH "circled ([1-4])" _ "${drawn}")
    math(EXPR circled "${CMAKE_MATCH_1} + 4")
    set(wide_labels "１;２;３;４;Ａ;Ｂ;Ｃ;Ｄ")
    set(narrow_labels "1;2;3;4;A;B;C;D")
    foreach(box 1 2 3 4 5 6 7 8)
      math(EXPR at "${box} - 1")
      if(kind EQUAL 32)
        list(GET wide_labels ${at} label)
      else()
        list(GET narrow_labels ${at} label)
      endif()
      set(marked OFF)
      if(box EQUAL ticked OR box EQUAL circled)
        set(marked ON)
      endif()
      if(product EQUAL 2)
        if(marked)
          set(want "mark \"${label}\" checked")
        else()
          set(want "mark \"${label}\" not checked")
        endif()
        set(seen "${out}")
      else()
        # Under ProductCode 0 a box is a character whose first candidate is
        # its mark text when ticked, the blank when not; looked for in the
        # document's Shift-JIS bytes as hexadecimal text ("[" 5b, "]" 5d).
        if(kind EQUAL 32 AND box LESS 5)
          math(EXPR code "0x824f + ${box}" OUTPUT_FORMAT HEXADECIMAL)
          string(SUBSTRING "${code}" 2 -1 hex)
        elseif(kind EQUAL 32)
          math(EXPR code "0x825b + ${box}" OUTPUT_FORMAT HEXADECIMAL)  # Ａ is 8260
          string(SUBSTRING "${code}" 2 -1 hex)
        elseif(box LESS 5)
          set(hex 3${box})
        else()
          math(EXPR letter "${box} - 4")
          set(hex 4${letter})  # A is 41
        endif()
        if(marked)
          set(want "3e5b${hex}5d(3[0-9])+5b")
        else()
          set(want "3e5b(8140|20)5d(3[0-9])+5b${hex}5d")
        endif()
        set(seen "${doc_hex}")
      endif()
      if(NOT seen MATCHES "${want}")
        message(FATAL_ERROR "page ${n}, KindOfCode ${kind}: box ${box} not as drawn (${want})\n${out}")
      endif()
    endforeach()
    # The post-check.
    string(FIND "${drawn}" "logerr" wrong)
    if(wrong GREATER -1 AND NOT out MATCHES "合計 +LOGERR")
      message(FATAL_ERROR "page ${n}: a wrong total passed its post-check\n${out}")
    endif()
    # Field values, each remembered under 32 and compared under 1.
    set(all_digits_drawn ON)
    string(REGEX MATCHALL "expect${kind} [^\n]*" expects "${drawn}")
    foreach(line IN LISTS expects)
      string(REGEX MATCH "^expect${kind} ([^ ]+) (.*)$" _ "${line}")
      set(name ${CMAKE_MATCH_1})
      set(want "${CMAKE_MATCH_2}")
      string(REGEX MATCH "\n  ${name} +([A-Z]+) [^\n\"]*\"([^\"]*)\"" _ "${out}")
      set(status ${CMAKE_MATCH_1})
      set(got "${CMAKE_MATCH_2}")
      if(kind EQUAL 32)
        set(as_drawn_${name} OFF)
        if(got STREQUAL want)
          set(as_drawn_${name} ON)
        endif()
        tally("${want}" "${got}" right all)
        # A field that does not read as drawn is to be rejected; what a
        # field passes without its being so counts as substituted.
        if(NOT got STREQUAL want AND NOT status STREQUAL "REJECT")
          math(EXPR substituted "${substituted} + ${all} - ${right}")
          message("page ${n}: ${name} reads \"${got}\" (${status}), drawn \"${want}\"")
        endif()
        if(name STREQUAL "フリガナ")
          math(EXPR kana_right "${kana_right} + ${right}")
          math(EXPR kana_all "${kana_all} + ${all}")
        else()
          math(EXPR digits_right "${digits_right} + ${right}")
          math(EXPR digits_all "${digits_all} + ${all}")
          if(NOT name STREQUAL "合計")
            math(EXPR fixed_right "${fixed_right} + ${right}")
            math(EXPR fixed_all "${fixed_all} + ${all}")
          endif()
          if(NOT got STREQUAL want)
            set(all_digits_drawn OFF)
          endif()
        endif()
      elseif(as_drawn_${name} AND NOT got STREQUAL want)
        message(FATAL_ERROR "page ${n}: ${name} reads \"${got}\" under KindOfCode 1, not \"${want}\"\n${out}")
      endif()
    endforeach()
    # The handwritten digits, counted under the one-byte code.
    if(kind EQUAL 1)
      string(REGEX MATCH "hand 記入番号 ([0-9]+)" _ "${drawn}")
      set(hand "${CMAKE_MATCH_1}")
      string(REGEX MATCH "\n  記入番号 +([A-Z]+) [^\n\"]*\"([^\"]*)\"" _ "${out}")
      set(hand_read "${CMAKE_MATCH_2}")
      message("page ${n}: handwritten ${hand} reads \"${hand_read}\" (${CMAKE_MATCH_1})")
      string(LENGTH "${hand}" len)
      math(EXPR last "${len} - 1")
      foreach(i RANGE ${last})
        string(SUBSTRING "${hand}" ${i} 1 w)
        string(SUBSTRING "${hand_read}" ${i} 1 g)
        math(EXPR hand_all "${hand_all} + 1")
        if(w STREQUAL g)
          math(EXPR hand_right "${hand_right} + 1")
        endif()
      endforeach()
    endif()
    if(kind EQUAL 32 AND wrong EQUAL -1 AND all_digits_drawn AND out MATCHES "合計 +LOGERR")
      message(FATAL_ERROR "page ${n}: a right total failed its post-check\n${out}")
    endif()
  endforeach()
endforeach()
message("printed digits: ${digits_right} of ${digits_all} read as drawn (fixed pitch: ${fixed_right} of ${fixed_all}); "
        "katakana: ${kana_right} of ${kana_all}; "
        "substituted and passed: ${substituted}; handwritten digits: ${hand_right} of ${hand_all}")
math(EXPR digits_wrong "${digits_all} - ${digits_right}")
math(EXPR allowed "${digits_all} / 100")
if(digits_wrong GREATER allowed)
  message(FATAL_ERROR "too few printed digits read as drawn")
endif()
# The fixed-pitch reader's share on its own: the figure holds for it too,
# not only for the digits as a whole.
math(EXPR fixed_wrong "${fixed_all} - ${fixed_right}")
math(EXPR allowed "${fixed_all} / 100")
if(fixed_all EQUAL 0 OR fixed_wrong GREATER allowed)
  message(FATAL_ERROR "too few fixed-pitch digits read as drawn: ${fixed_right} of ${fixed_all}")
endif()
math(EXPR kana_wrong "${kana_all} - ${kana_right}")
math(EXPR allowed "${kana_all} * 3 / 100")
if(kana_wrong GREATER allowed)
  message(FATAL_ERROR "too few katakana read as drawn")
endif()
if(substituted GREATER 2)
  message(FATAL_ERROR "${substituted} characters that did not read as drawn were passed, not rejected")
endif()

# Pages lying a quarter turn off, either way: recognised upright (the values
# and boxes as drawn), and closing the page writes it back upright.
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel\\OUTPUT" KindOfCode dword 32)
foreach(turn quarter quarter-clockwise)
  execute_process(COMMAND ${PAGE_TOOL} ${WORK}/${turn}.tif --page 4 --${turn} OUTPUT_VARIABLE drawn)
  execute_process(COMMAND ${TOOL} --page ${WORK}/${turn}.tif --recognise ${WORK}/${turn}.txt ${DEF}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "page: 2926 x 2104 dots" OR NOT out MATCHES "Q4vaRecogPage +ok +code 61232200"
     OR NOT out MATCHES "parsed: 0\n" OR NOT out MATCHES "Q4vaClosePage +ok")
    message(FATAL_ERROR "the page turned ${turn} was not recognised\n${out}\n${err}")
  endif()
  check_boxes("${drawn}" "${out}" "the page turned ${turn}")
  string(REGEX MATCHALL "expect32 [^\n]*" expects "${drawn}")
  foreach(line IN LISTS expects)
    string(REGEX MATCH "^expect32 ([^ ]+) (.*)$" _ "${line}")
    if(NOT out MATCHES "\n  ${CMAKE_MATCH_1} +[A-Z]+ [^\n\"]*\"${CMAKE_MATCH_2}\"")
      message(FATAL_ERROR "the page turned ${turn} was not read upright: ${CMAKE_MATCH_1} is not \"${CMAKE_MATCH_2}\"\n${out}")
    endif()
  endforeach()
  execute_process(COMMAND ${TOOL} --page ${WORK}/${turn}.tif ${DEF} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT out MATCHES "page: 2104 x 2926 dots")
    message(FATAL_ERROR "closing the page turned ${turn} did not write it back upright\n${out}")
  endif()
endforeach()
