# Script mode: writes the package's changelog.gz from CHANGELOG.md, dated from
# SOURCE_DATE_EPOCH. Run at every build, since the last commit may have moved;
# the file is replaced only when its bytes change.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -DMAINTAINER=... -DPYTHON=... -P DebianChangelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
rulepaint_source_date_epoch("${SOURCE_DIR}" epoch)
execute_process(
  COMMAND "${PYTHON}" "${SOURCE_DIR}/packaging/debian_changelog.py" "${SOURCE_DIR}/CHANGELOG.md"
          "${VERSION}" "${epoch}" "${MAINTAINER}"
  OUTPUT_FILE "${OUTPUT}.txt"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "CHANGELOG.md could not be turned into a Debian changelog")
endif()
execute_process(COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh "${OUTPUT}.txt" "${OUTPUT}.new"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}.txt")
endif()
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
