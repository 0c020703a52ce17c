# Packages: a zip of the Windows program; on Linux a tar.gz and a Debian
# package; and a source package of the sources alone. Programs in packages
# are stripped.
set(CPACK_PACKAGE_VENDOR "census developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description: lines under 80 columns, as Debian wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "census takes every word of six positions over the symbols 0 to 5, 46,656"
       "words in all, and counts how often each symbol occurs in it. The non-zero"
       "counts, largest first, form an integer partition of 6. It prints how many"
       "words give each partition, in the order in which the partitions are first"
       "met, and their number; then, in a terminal, it waits for one key press.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  include(${CMAKE_CURRENT_LIST_DIR}/CensusInstaller.cmake)
else()
  set(CPACK_GENERATOR TGZ)
  # The tar.gz names the system and the processor, census-1.0.0-Linux-x86_64,
  # so that those of the cross builds do not take one another's name.
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CENSUS_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are read off the program where dpkg-shlibdeps is there
  # to read them (Debian's dpkg-dev), and file(1), with which CPack finds
  # the programs among the files; the C library is all it needs. A cross
  # build's package is for the Debian architecture its toolchain file names,
  # and dpkg-shlibdeps would look for the target's C library among this
  # machine's: a script reads its version off the program instead (CMake
  # 3.18, which runs no such script, leaves it at plain libc6).
  find_program(CENSUS_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(CENSUS_FILE file)
  if(DEFINED census_debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${census_debian_architecture})
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
    set(CPACK_CENSUS_READELF ${CMAKE_READELF})
    list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CensusDebianDepends.cmake)
  elseif(CENSUS_DPKG_SHLIBDEPS AND CENSUS_FILE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  endif()
endif()

# CPack writes its maker's user as the owner of every file in a tar.gz or
# zip, modes as the maker's umask leaves them, a folder's files in the order
# in which the file system lists them, and a zip's times in the maker's time
# zone. A script rewrites each package once it is made so that the same
# sources give the same packages whoever makes them.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(CPACK_CENSUS_PYTHON ${Python3_EXECUTABLE})
  list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CensusNormalizePackages.cmake)
else()
  message(STATUS "Python 3 not found: the packages are made as CPack makes them, with their "
                 "maker as their files' owner")
endif()

# The source package is made from the source tree as it stands when CPack
# runs; the script below leaves out all that is not a source, and sets the
# time of the packages' files.
set(CPACK_SOURCE_GENERATOR TGZ)
# census-1.0.0.tar.gz, which unpacks to census-1.0.0/, as source tarballs
# are named.
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
# CPack matches these against absolute paths: each is anchored to the source
# tree, so that a checkout inside a folder named build... or out is packaged.
# The time and the files that a source tarball recorded are written afresh.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\\\\\1" source_tree "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_tree}/\\\\.git(/|$)" "^${source_tree}/build[^/]*/"
                              "^${source_tree}/out/" "^${source_tree}/\\\\.source-date-epoch$"
                              "^${source_tree}/\\\\.source-files$")
configure_file(${CMAKE_CURRENT_LIST_DIR}/CensusSourceTime.cmake.in ${PROJECT_BINARY_DIR}/CensusSourceTime.cmake
               @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/CensusCPack.cmake.in ${PROJECT_BINARY_DIR}/CensusCPack.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CensusCPack.cmake)

include(CPack)
