# What the tools say: a log file's damaged header and a missing file,
# a definition written with LF line ends, and bad modes and rectangles.
#   cmake -DQLOG=<quorrel-log> -DTBFDEF=<tbfdef> -DTRW=<trw-image> -DWORK=<folder> -P messages_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)

# quorrel-log: three empty areas are a log file; each header fault is named.
execute_process(COMMAND truncate -s 24576 ${WORK}/empty.log)
expect(0 "area 2: size 0" ${QLOG} ${WORK}/empty.log)
# bytes at an offset: "printf | dd" keeps the rest of the file.
function(damaged name offset bytes)
  file(COPY_FILE ${WORK}/empty.log ${WORK}/${name}.log)
  execute_process(COMMAND sh -c "printf '${bytes}' | dd of=${WORK}/${name}.log bs=1 seek=${offset} conv=notrunc status=none")
endfunction()
damaged(reserved 8192 "\\001")
expect(1 "reserved.log: not a log file: area 1: reserved word at byte 0 is 0x00000001, not 0" ${QLOG} ${WORK}/reserved.log)
damaged(size 4 "\\001\\001")
expect(1 "size.log: not a log file: area 0: area size is 257, not 8192" ${QLOG} ${WORK}/size.log)
damaged(oldest 16400 "\\000\\040")  # area 2, oldest = 8192
expect(1 "area 2: oldest record offset 8192 lies outside" ${QLOG} ${WORK}/oldest.log)
damaged(next 20 "\\377\\377")
expect(1 "area 0: next record offset 65535 lies outside" ${QLOG} ${WORK}/next.log)
damaged(tail 30 "\\001")
expect(1 "area 0: reserved byte 30 is 0x01" ${QLOG} ${WORK}/tail.log)
file(WRITE ${WORK}/short.log "short")
expect(1 "short.log: not a log file: 5 bytes, a log file has 24576" ${QLOG} ${WORK}/short.log)
expect(1 "cannot read [^\n]*missing.log: the file does not exist \\(error 2\\)" ${QLOG} ${WORK}/missing.log)
expect(1 "cannot read [^\n]*: access is denied \\(error 5\\)" ${QLOG} ${WORK})

# tbfdef: a definition with LF line ends gets the hint after the finding.
file(WRITE ${WORK}/lf.def "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n")
expect(1 "result: 0x[0-9a-f]+ [^\n]*\nhint: lines of [^\n]*lf.def end in LF alone; definition text needs CR LF line ends" ${TBFDEF} ${WORK}/lf.def)
expect(2 "^tbfdef: bad argument: unknown option -x\nusage: tbfdef " ${TBFDEF} -x ${WORK}/lf.def)
expect(2 "^tbfdef: bad argument: -e needs a file\nusage: " ${TBFDEF} ${WORK}/lf.def -e)
expect(1 "tbfdef: cannot read [^\n]*nothing.def: the file does not exist \\(error 2\\)" ${TBFDEF} ${WORK}/nothing.def)

# tbfdef writes through its library, which answers only its own codes: a
# read-only error list is named before anything is read; a FIFO nobody reads
# (as an error list, or as the definition) is named with the reason the
# platform layer gave when the library opened it.
file(WRITE ${WORK}/ro.err "kept")
file(CHMOD ${WORK}/ro.err PERMISSIONS OWNER_READ)
expect(2 "tbfdef: cannot write [^\n]*ro.err: access is denied \\(error 5\\)" ${TBFDEF} -e ${WORK}/ro.err ${WORK}/lf.def)
file(READ ${WORK}/ro.err kept)
if(NOT kept STREQUAL "kept")
  message(FATAL_ERROR "a read-only error list was replaced")
endif()
set(faults ${CMAKE_CURRENT_LIST_DIR}/../../templex/reader/tests/faults.def)
execute_process(COMMAND mkfifo ${WORK}/fifo.err)
expect(2 "tbfdef: cannot write [^\n]*fifo.err: no process is on the other end of the pipe \\(error 233\\)" ${TBFDEF} -e ${WORK}/fifo.err ${faults})
execute_process(COMMAND mkfifo ${WORK}/fifo.def)
expect(1 "tbfdef: cannot read [^\n]*fifo.def: no process is on the other end of the pipe \\(error 233\\)" ${TBFDEF} ${WORK}/fifo.def)
file(WRITE ${WORK}/unreadable.def "x")
file(CHMOD ${WORK}/unreadable.def PERMISSIONS OWNER_WRITE)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")  # root reads anything
  expect(1 "tbfdef: cannot read [^\n]*unreadable.def: access is denied \\(error 5\\)" ${TBFDEF} ${WORK}/unreadable.def)
endif()

# trw-image: a mode out of range and a bad rectangle are named as such.
file(WRITE ${WORK}/in.pbm "P4\n8 1\n\n")
expect(1 "^trw-image: bad argument: MODE 3 of edge-horz \\(0 to 2\\)\nusage: trw-image " ${TRW} edge-horz 3 ${WORK}/in.pbm ${WORK}/out.pbm)
expect(1 "^trw-image: bad argument: MODE x of edge-all \\(0 to 1\\)\n" ${TRW} edge-all x ${WORK}/in.pbm ${WORK}/out.pbm)
expect(1 "^trw-image: bad argument: FACTOR 3 of redor \\(2 or 4\\)\n" ${TRW} redor 3 ${WORK}/in.pbm ${WORK}/out.pbm)
expect(1 "^trw-image: bad argument: rectangle 1,2,3 \\(x1,y1,x2,y2: four whole numbers\\)\n" ${TRW} smooth --rect 1,2,3 ${WORK}/in.pbm ${WORK}/out.pbm)
expect(1 "^trw-image: bad argument: unknown operation blur\n" ${TRW} blur ${WORK}/in.pbm ${WORK}/out.pbm)
expect(2 "cannot read [^\n]*none.pbm: the file does not exist \\(error 2\\)" ${TRW} smooth ${WORK}/none.pbm ${WORK}/out.pbm)
if(EXISTS ${WORK}/out.pbm)
  message(FATAL_ERROR "trw-image wrote after a bad argument")
endif()
message(STATUS "tool messages ok")
