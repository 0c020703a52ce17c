# LICENSE and CHANGELOG.md in the forms that installs and packages hold,
# and the release date as a time for the packages.

# The release date as days since 1970-01-01 (years counted from March, so
# that a leap day ends its year), its time at midnight UTC and its day of
# the week.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date "${CENSUS_RELEASE_DATE}")
set(release_year ${CMAKE_MATCH_1})
set(release_month ${CMAKE_MATCH_2})
set(release_day ${CMAKE_MATCH_3})
if(release_month LESS_EQUAL 2)
  math(EXPR year "${release_year} - 1")
  math(EXPR month "${release_month} + 9")
else()
  set(year ${release_year})
  math(EXPR month "${release_month} - 3")
endif()
math(EXPR days "${year} / 400 * 146097 + ${year} % 400 * 365 + ${year} % 400 / 4 - ${year} % 400 / 100
                + (153 * ${month} + 2) / 5 + ${release_day} - 1 - 719468")
math(EXPR CENSUS_RELEASE_EPOCH "${days} * 86400")
set(weekdays Thu Fri Sat Sun Mon Tue Wed)
math(EXPR index "${days} % 7")
list(GET weekdays ${index} release_weekday)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR index "${release_month} - 1")
list(GET months ${index} release_month_name)

if(WIN32)
  # LICENSE with CR LF line ends, which every editor there shows.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  return()
endif()

# Writes content to output, leaving output untouched when it holds that
# already, so that what is made from it is not made again. (file(CONFIGURE)
# would do it, but CMake 3.18's drops the template's line ends.)
function(census_write_if_changed output content)
  file(WRITE ${output}.new "${content}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
endfunction()

# Elsewhere the copyright and changelog files of Debian's documentation
# folder, in Debian's formats. The copyright file names the licence Expat,
# Debian's name for the MIT text.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
                                                               ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
# The permission notice, after the copyright line, one space in, with "."
# for an empty line.
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" notice "${licence}")
string(STRIP "${notice}" notice)
string(REPLACE "\n" "\n " notice " ${notice}")
string(REPLACE "\n \n" "\n .\n" notice "${notice}")
string(REGEX REPLACE "^Copyright \\([cC]\\) " "" holders "${CENSUS_COPYRIGHT}")
string(CONFIGURE [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@

Files: *
Copyright: @holders@
License: Expat
@notice@
]=] copyright @ONLY)
census_write_if_changed(${PROJECT_BINARY_DIR}/copyright "${copyright}")

# The changelog has this version's entry of CHANGELOG.md, which must be the
# newest, with its items as Debian writes them: "- " becomes "  * ", every
# line two spaces further in.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changes)
set(heading "## ${PROJECT_VERSION} (${CENSUS_RELEASE_DATE})")
string(FIND "${changes}" "\n## " start)
math(EXPR start "${start} + 1")
string(SUBSTRING "${changes}" ${start} -1 changes)
string(FIND "${changes}" "\n## " end)
string(SUBSTRING "${changes}" 0 ${end} entry)
string(FIND "${entry}" "${heading}\n" found)
if(NOT found EQUAL 0)
  message(FATAL_ERROR "The newest entry of CHANGELOG.md is not headed \"${heading}\", "
                      "with this version and its release date.")
endif()
string(LENGTH "${heading}" length)
string(SUBSTRING "${entry}" ${length} -1 entry)
string(STRIP "${entry}" entry)
string(REGEX REPLACE "\n\n+" "\n" entry "${entry}")
string(REPLACE "\n" "\n  " entry "  ${entry}")
string(REGEX REPLACE "(^|\n)  - " "\\1  * " entry "${entry}")
string(REPLACE "`" "" entry "${entry}")
set(CENSUS_PACKAGE_MAINTAINER "census maintainers <maintainers@census.invalid>"
    CACHE STRING "The maintainer named in the Debian package and its changelog")
string(CONFIGURE [=[
@PROJECT_NAME@ (@PROJECT_VERSION@) unstable; urgency=medium

@entry@

 -- @CENSUS_PACKAGE_MAINTAINER@  @release_weekday@, @release_day@ @release_month_name@ @release_year@ 00:00:00 +0000
]=] changelog @ONLY)
census_write_if_changed(${PROJECT_BINARY_DIR}/changelog "${changelog}")
