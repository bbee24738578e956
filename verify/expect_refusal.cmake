# Runs PROGRAM (under EMULATOR where one is given) with ARGUMENTS and fails unless it exits
# with status 2 and writes EXPECTED on standard error: a refused argument is both.
separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${arguments} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "${EXPECTED}" at)
if(NOT status EQUAL 2 OR at EQUAL -1)
  message(FATAL_ERROR "status ${status}, standard error: ${err}")
endif()
