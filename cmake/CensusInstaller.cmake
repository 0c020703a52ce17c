# The Windows installer, census-1.0.0-win32.exe or -win64.exe beside the
# zip, made where makensis (Debian's nsis) is found. Its script is
# installer/NSIS.template.in, which CPack takes in place of its own.
find_program(CENSUS_MAKENSIS makensis)
if(CENSUS_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS)
else()
  message(STATUS "makensis not found: the package target makes no installer. To have one, "
                 "install NSIS (Debian and Ubuntu: nsis).")
endif()
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/installer)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt)
# An installer of the program's own word size: the 64-bit one does not
# start on 32-bit Windows, where its program would not run.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_CENSUS_INSTALLER_TARGET amd64-unicode)
else()
  set(CPACK_CENSUS_INSTALLER_TARGET x86-unicode)
endif()
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CensusInstallerFiles.cmake)
