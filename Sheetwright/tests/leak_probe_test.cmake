# The leak suppressions of the Qt runner hide what outside libraries keep,
# never a leak of ours. On the X11 and the offscreen platform, on both of
# which Qt can start its D-Bus thread: a lost allocation of the program's
# own still fails the run, with its function named, though Qt Core started
# the thread that made it; a string Qt Core allocated for Qt's D-Bus
# library and lost does not, and is counted under that library's
# suppression. The probe opens no display.
#   cmake -DRUN_QT=<run-qt> -DBUILD=<build folder> -DPROBE=<leak_probe> -P leak_probe_test.cmake
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=1")

foreach(platform xcb offscreen)
  set(ENV{QT_QPA_PLATFORM} ${platform})
  execute_process(COMMAND ${RUN_QT} ${BUILD} ${PROBE} ours TIMEOUT 60
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc STREQUAL "0" OR NOT err MATCHES "ERROR: LeakSanitizer: detected memory leaks"
     OR NOT err MATCHES "in leak_of_our_own [^\n]*\n[^\n]*\n[^\n]*libQt6Core\\.so")
    message(SEND_ERROR "${platform}: a leak of our own passed: status ${rc}\n${out}${err}")
  endif()

  execute_process(COMMAND ${RUN_QT} ${BUILD} ${PROBE} qtdbus TIMEOUT 60
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0" OR err MATCHES "LeakSanitizer" OR NOT err MATCHES "\n +1 +[0-9]+ libQt6DBus\\.so\n")
    message(SEND_ERROR "${platform}: a leak made for Qt's D-Bus library: status ${rc}\n${out}${err}")
  endif()
endforeach()
