# Run by CPack (3.19 and newer) once it has made the packages: rewrites them
# so that they are the same whoever makes them, whatever the maker's user,
# umask, time zone or the order in which the file system lists a folder.
execute_process(COMMAND "${CPACK_CENSUS_PYTHON}" -B "${CMAKE_CURRENT_LIST_DIR}/normalize_packages.py"
                        "$ENV{SOURCE_DATE_EPOCH}" ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The packages could not be rewritten to be the same from every maker")
endif()
