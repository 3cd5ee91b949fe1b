# sb_gzip(TARGET INPUT OUTPUT): OUTPUT is INPUT compressed as Debian wants its
# manual pages and changelogs, at the highest level and without the name and
# time stamp of the input, so that two builds make the same bytes. Run with
# -P (and -DINPUT= -DOUTPUT=), the file compresses one file itself.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND gzip -9nc INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}
                  RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "gzip failed on ${INPUT}")
  endif()
  return()
endif()

set(SB_GZIP_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
function(sb_gzip target input output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${SB_GZIP_SCRIPT}
                     DEPENDS ${input} ${SB_GZIP_SCRIPT} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
