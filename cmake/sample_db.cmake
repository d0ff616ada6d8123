# SPDX-License-Identifier: BSD-2-Clause
# Imports the sample database for `make run`.
# In: IMPORTER, OUTPUT, SAMPLE, CALENDARS (a list of BSD calendar files).
set(inputs)
foreach(file ${CALENDARS})
  if(EXISTS "${file}")
    list(APPEND inputs "${file}")
  endif()
endforeach()
if(NOT inputs STREQUAL CALENDARS)
  message(STATUS "calendar files not found; using ${SAMPLE}")
  set(inputs "${SAMPLE}")
endif()
execute_process(COMMAND "${IMPORTER}" -f "${OUTPUT}" ${inputs}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velkorn-import failed")
endif()
