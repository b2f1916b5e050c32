# Runs PROGRAM with ARGS and passes when it exits non-zero and its output
# matches the regular expression EXPECT.
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(rc EQUAL 0)
  message(FATAL_ERROR "exit status 0, expected a refusal\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not say \"${EXPECT}\":\n${out}${err}")
endif()
