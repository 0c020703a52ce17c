# cmake -DWINE=<wine> [-DWINESERVER=<wineserver>] -P CensusWinePrefix.cmake,
# with WINEPREFIX and WINEARCH set: builds the Wine prefix once, before the
# tests start Wine in it, and waits until Wine has finished writing it.
# Without Mono and Gecko: Wine would offer to download them.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot --init in $ENV{WINEPREFIX} failed: ${result}")
endif()
if(WINESERVER)
  execute_process(COMMAND ${WINESERVER} --wait)
endif()
