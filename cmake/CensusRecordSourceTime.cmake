# Run by CPack as it makes the source package, in the package's tree: the
# time that the packages give their files, for builds from that tree.
file(WRITE "${CMAKE_INSTALL_PREFIX}/.source-date-epoch" "$ENV{SOURCE_DATE_EPOCH}\n")
