# cmake -DWINE=<wine> [-DWINESERVER=<wineserver>] -P CensusWinePrefix.cmake,
# with WINEPREFIX and WINEARCH set: builds the Wine prefix once, before the
# tests start Wine in it, and waits until Wine has finished writing it.
# With -DEND=ON and the wineserver, once the tests have run: ends every
# Wine process of the prefix, if any is left.
if(END)
  execute_process(COMMAND ${WINESERVER} --kill ERROR_QUIET)
  return()
endif()
# Without Mono and Gecko: Wine would offer to download them.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
# A wineboot that hangs, as one now and then does on a loaded machine, is
# ended with every Wine process of the prefix, and tried once more; both
# tries end well within the test's own time.
foreach(try 1 2)
  execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE result TIMEOUT 120)
  if(result EQUAL 0)
    break()
  endif()
  if(WINESERVER)
    execute_process(COMMAND ${WINESERVER} --kill)
  endif()
endforeach()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot --init in $ENV{WINEPREFIX} failed: ${result}")
endif()
if(WINESERVER)
  execute_process(COMMAND ${WINESERVER} --wait TIMEOUT 120 RESULT_VARIABLE waited)
  if(NOT waited EQUAL 0)
    execute_process(COMMAND ${WINESERVER} --kill)
    message(FATAL_ERROR "Wine did not finish writing $ENV{WINEPREFIX}: ${waited}")
  endif()
endif()
