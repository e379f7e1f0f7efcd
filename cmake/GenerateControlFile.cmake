# Has the built program write its own default control file: a copy of the program in an empty
# directory, started with no arguments, writes DUV2.CTL beside itself and shows its help. The copy
# runs in a new session with no standard input, so that no terminal is involved and the help
# screen never clears the screen of whoever runs the build.
#
# Parameters: PROGRAM (the built program), SETSID (the setsid program), STAGE_DIR (where the copy
# runs; DUV2.CTL appears there).
foreach(parameter PROGRAM SETSID STAGE_DIR)
  if(NOT DEFINED ${parameter})
    message(FATAL_ERROR "GenerateControlFile.cmake needs -D${parameter}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
file(COPY_FILE "${PROGRAM}" "${STAGE_DIR}/duv2")
# The host root is drive C: unless DUV2_DRIVES says otherwise; a developer's own mapping must
# not decide where the program looks for itself.
unset(ENV{DUV2_DRIVES})
execute_process(
  COMMAND "${SETSID}" --wait "${STAGE_DIR}/duv2"
  WORKING_DIRECTORY "${STAGE_DIR}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${STAGE_DIR}/help.txt"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${STAGE_DIR}/DUV2.CTL")
  message(FATAL_ERROR "The program did not write its control file (status ${status}): ${errors}")
endif()
file(REMOVE "${STAGE_DIR}/duv2")
