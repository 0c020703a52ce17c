# Run by CPack (3.19 and newer) as it makes the source package, once the
# package's tree is staged: the time that the packages give their files,
# and the list of the package's files, which is all that a source package
# made from that tree holds.
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/.source-date-epoch" "$ENV{SOURCE_DATE_EPOCH}\n")
file(GLOB_RECURSE files RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND files .source-files)
list(SORT files)
list(JOIN files "\n" files)
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/.source-files" "${files}\n")
