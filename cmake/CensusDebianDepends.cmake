# Run by CPack (3.19 and newer) before it makes the packages of a cross
# build, whose programs dpkg-shlibdeps cannot read against this machine's
# libraries: the Debian package's Depends, read off the staged programs.
# Each library they may need is held by one Debian package below, whose
# symbols file gives each symbol, as the least version of the package it
# needs, that of its version tag (GLIBC_2.34: libc6 2.34). Only libc6's
# sysconf needs more, 2.34, as does the start of any program linked against
# glibc 2.34 or newer. So the newest tag asked of each package gives the
# Depends that dpkg-shlibdeps gives on the target itself.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# Package, the files it holds and its version tags: the C library with its
# dynamic loader, however the CPU names it; and the unwinder, whose
# personality routines C++ programs for 32-bit Arm ask for.
set(packages libc6 libgcc-s1)
set(libc6_files "^(libc\\.so\\.6|ld[-.0-9a-z]*\\.so\\.[0-9]+)$")
set(libc6_tag GLIBC_)
set(libgcc-s1_files "^libgcc_s\\.so\\.1$")
set(libgcc-s1_tag GCC_)

file(GLOB_RECURSE staged_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged_files)
  file(READ "${path}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_CENSUS_READELF}" --dynamic --version-info --wide "${path}"
                  OUTPUT_VARIABLE dynamic_section RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CPACK_CENSUS_READELF} cannot read ${path}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed_libraries "${dynamic_section}")
  foreach(library IN LISTS needed_libraries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${library}")
    set(holder "")
    foreach(package IN LISTS packages)
      if(library MATCHES "${${package}_files}")
        set(holder ${package})
      endif()
    endforeach()
    if(NOT holder)
      message(FATAL_ERROR "${path} needs ${library}: name its Debian package in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    set(${holder}_needed ON)
  endforeach()
  foreach(package IN LISTS packages)
    string(REGEX MATCHALL "Name: ${${package}_tag}[0-9.]+" tags "${dynamic_section}")
    foreach(tag IN LISTS tags)
      string(REPLACE "Name: ${${package}_tag}" "" version "${tag}")
      if(NOT DEFINED ${package}_version OR version VERSION_GREATER ${package}_version)
        set(${package}_version ${version})
      endif()
    endforeach()
  endforeach()
endforeach()

set(depends "")
foreach(package IN LISTS packages)
  if(${package}_needed AND DEFINED ${package}_version)
    list(APPEND depends "${package} (>= ${${package}_version})")
  elseif(${package}_needed)
    list(APPEND depends ${package})
  endif()
endforeach()
if(depends)
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
