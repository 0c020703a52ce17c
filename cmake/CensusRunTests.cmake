# The one run of all unit tests under an emulator: cmake -DPROGRAM=... 
# -DEMULATOR=... -DRESULTS=report.json -P this file. It succeeds when the
# report was written, whatever the tests found: each test tells its own
# result by name.
# The report is named relative to its folder: a Windows program would read
# a Unix path as one on its current drive.
file(REMOVE "${RESULTS}")
get_filename_component(folder "${RESULTS}" DIRECTORY)
get_filename_component(name "${RESULTS}" NAME)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_brief=1 "--gtest_output=json:${name}"
                WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status)
if(NOT EXISTS "${RESULTS}")
  message(FATAL_ERROR "the unit tests ended with ${status} before they wrote ${RESULTS}")
endif()
