# Packages: a zip of the Windows program; on Linux a tar.gz and a Debian
# package; and a source package of the files that git tracks. Programs in
# packages are stripped.
set(CPACK_PACKAGE_VENDOR "census developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "census prints how many of the 46,656 words of six positions over six symbols give each integer partition of 6, then waits for one key press.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  list(APPEND CPACK_GENERATOR DEB)
  set(CENSUS_PACKAGE_MAINTAINER "census maintainers <maintainers@census.invalid>"
      CACHE STRING "The maintainer named in the Debian package")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CENSUS_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are read off the program where dpkg-shlibdeps is there
  # to read them (Debian's dpkg-dev); the C library is all it needs. A cross
  # build's package is for the Debian architecture its toolchain file names,
  # and dpkg-shlibdeps would look for the target's C library among this
  # machine's: a script reads its version off the program instead (CMake
  # 3.18, which runs no such script, leaves it at plain libc6).
  find_program(CENSUS_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DEFINED census_debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${census_debian_architecture})
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
    set(CPACK_CENSUS_READELF ${CMAKE_READELF})
    list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CensusDebianDepends.cmake)
  elseif(CENSUS_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  endif()
endif()

# The source package is made from the source tree as it stands when CPack
# runs; the script below leaves out all that git does not track.
set(CPACK_SOURCE_GENERATOR TGZ)
# CPack matches these against absolute paths: each is anchored to the source
# tree, so that a checkout inside a folder named build... or out is packaged.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\\\\\1" source_tree "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_tree}/\\\\.git/" "^${source_tree}/build[^/]*/"
                              "^${source_tree}/out/")
configure_file(${CMAKE_CURRENT_LIST_DIR}/CensusSourcePackage.cmake.in
               ${PROJECT_BINARY_DIR}/CensusSourcePackage.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CensusSourcePackage.cmake)

include(CPack)
