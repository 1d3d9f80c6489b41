# The time the package's dates come from, so that two builds of one commit
# give the same bytes: SOURCE_DATE_EPOCH when it is set, else the time of the
# last commit, else (an unpacked source without git) the changelog's.
function(rulepaint_source_date_epoch source_dir out)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
      file(TIMESTAMP "${source_dir}/CHANGELOG.md" epoch "%s" UTC)
    endif()
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()
