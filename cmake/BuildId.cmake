# Run as a script: writes OUTPUT, a source file that defines kDuv2cmdBuildId as the GNU build ID
# of PROGRAM, read with READELF; empty when there is no readelf or the program holds no build ID,
# and then duv2 always starts the command processor instead of running the one built in.
set(id "")
if(READELF)
  execute_process(COMMAND "${READELF}" -n "${PROGRAM}" OUTPUT_VARIABLE notes
                  RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0 AND notes MATCHES "Build ID: ([0-9a-f]+)")
    set(id "${CMAKE_MATCH_1}")
  endif()
endif()
file(WRITE "${OUTPUT}.new"
     "// Written by cmake/BuildId.cmake: the build ID of the duv2cmd built with this duv2.\n"
     "#include \"driver/built_in_processor.h\"\n\n"
     "const char kDuv2cmdBuildId[] = \"${id}\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
