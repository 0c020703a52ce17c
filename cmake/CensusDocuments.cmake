# LICENSE in the forms that installs and packages hold.

if(WIN32)
  # LICENSE with CR LF line ends, which every editor there shows.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  return()
endif()

# Elsewhere the copyright file of Debian's documentation folder, in
# Debian's format, which names the licence Expat, Debian's name for the MIT
# text.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
# The permission notice, after the copyright line, one space in, with "."
# for an empty line.
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" notice "${licence}")
string(STRIP "${notice}" notice)
string(REPLACE "\n" "\n " notice " ${notice}")
string(REPLACE "\n \n" "\n .\n" notice "${notice}")
string(REGEX REPLACE "^Copyright \\([cC]\\) " "" holders "${CENSUS_COPYRIGHT}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright @ONLY CONTENT [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@

Files: *
Copyright: @holders@
License: Expat
@notice@
]=])
