# quorrel-scan as a new user runs it: the manager's settings written with
# quorrel-reg, one virtual source script, and (where built) the SANE test
# backend; the tool lists both kinds, opens each and takes a setting.
#   cmake -DTOOL=... -DREG=... -DWORK=... -DSANE=0|1 -P run_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/scripts ${WORK}/sane ${WORK}/registry ${WORK}/state)
set(ENV{QUORREL_REGISTRY} ${WORK}/registry)
set(ENV{QUORREL_STATE} ${WORK}/state)
set(ENV{SANE_CONFIG_DIR} ${WORK}/sane)
file(WRITE ${WORK}/sane/dll.conf "test\n")
file(WRITE ${WORK}/sane/test.conf "number_of_devices 1\n")
file(WRITE ${WORK}/scripts/office.vsc
  "name Office Feeder\nmanufacturer Korvant\nprotocol 1 9\nlayout 8.5 11\n"
  "cap ICAP_XRESOLUTION FIX32 enum 200 300 current 0\ncap ICAP_YRESOLUTION FIX32 enum 200 300 current 0\n"
  "cap ICAP_PIXELTYPE UINT16 enum 0 1 current 0\ncap CAP_DUPLEX UINT16 one 0\n")
# A second source with a feeder of two pages, for the scans.
file(WRITE ${WORK}/scripts/pages.pbm "P1\n16 2\n1 1 1 1 0 0 0 0 1 1 1 1 0 0 0 0\n0 0 0 0 1 1 1 1 0 0 0 0 1 1 1 1\n")
file(WRITE ${WORK}/scripts/small.vsc
  "name Small Feeder\nmanufacturer Korvant\nprotocol 1 9\nlayout 0.16 0.02\n"
  "cap ICAP_XRESOLUTION FIX32 enum 100 current 0\ncap ICAP_YRESOLUTION FIX32 enum 100 current 0\n"
  "cap ICAP_PIXELTYPE UINT16 enum 0 current 0\ncap CAP_DUPLEX UINT16 one 0\n"
  "cap CAP_FEEDERENABLED BOOL one 1\ncap CAP_XFERCOUNT INT16 one -1\nload pages.pbm pages.pbm\n")
set(key "HKLM\\SOFTWARE\\Korvant\\Quorrel\\TwainDSM")
set(modules "TWDS_VIRTUAL.DLL")
if(SANE)
  set(modules "TWDS_VIRTUAL.DLL;TWDS_SANE.DLL")
endif()
function(reg_set name value)
  execute_process(COMMAND ${REG} set ${key} ${name} sz "${value}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quorrel-reg set ${name} failed")
  endif()
endfunction()
reg_set(Modules "${modules}")
reg_set(ScriptFolder "${WORK}/scripts")
execute_process(COMMAND ${REG} set "HKLM\\SOFTWARE\\Korvant\\Quorrel\\SCANLINK" TwainTimer dword 0 RESULT_VARIABLE rc)

function(run expect)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quorrel-scan ${ARGN} answered ${rc}:\n${out}\n${err}")
  endif()
  foreach(line IN LISTS expect)
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "quorrel-scan ${ARGN}: no \"${line}\" in:\n${out}")
    endif()
  endforeach()
endfunction()

run("open: Office Feeder;resolutions: 200 300;colour types: 1 4;set resolution = 300: taken;resolution 300"
    --source "Office Feeder" resolution=300)
run("open: Small Feeder;wrote ${WORK}/out.tif;wrote ${WORK}/out0001.tif;scan completed: pages 2 skipped 0;status 0x0000"
    --source "Small Feeder" numberingmode=1 numbering=A-00001 --scan ${WORK}/out.tif --kind tiffs)
if(SANE)
  run("sources: 3;open: test:0;resolutions: 75 100 120 150 200 240 300 360 400 480 600" --source test:0)
endif()
