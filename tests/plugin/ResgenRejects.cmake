# Runs resgen on two identifiers with one hash and fails unless it exits non-zero,
# names the collision and leaves no table behind: a message alone is not a refusal.
#   cmake -DPYTHON=... -DRESGEN=... -DOUT=... -DFIRST=... -DSECOND=... -P ResgenRejects.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${PYTHON}" "${RESGEN}" --name collision --deliverable Collision --out "${OUT}" "${FIRST}" "${SECOND}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if (rc STREQUAL "0")
    message(FATAL_ERROR "resgen exited 0 on a hash collision")
elseif (NOT rc MATCHES "^[0-9]+$")
    message(FATAL_ERROR "resgen did not exit normally: ${rc}")
endif()
if (NOT "${out}${err}" MATCHES "have the same hash")
    message(FATAL_ERROR "resgen failed (exit ${rc}) without naming the collision")
endif()
file(GLOB written "${OUT}/*")
if (written)
    message(FATAL_ERROR "resgen wrote files despite the collision: ${written}")
endif()
