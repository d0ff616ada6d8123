# SPDX-License-Identifier: BSD-2-Clause
# Imports the sample database for `make run`.
# In: IMPORTER, OUTPUT, SAMPLE, CALENDARS (a folder of BSD calendar files).
set(inputs)
foreach(name history birthday computer music)
  if(EXISTS "${CALENDARS}/calendar.${name}")
    list(APPEND inputs "${CALENDARS}/calendar.${name}")
  endif()
endforeach()
list(LENGTH inputs found)
if(NOT found EQUAL 4)
  message(STATUS "calendar files not found in ${CALENDARS}; using ${SAMPLE}")
  set(inputs "${SAMPLE}")
endif()
execute_process(COMMAND "${IMPORTER}" -f "${OUTPUT}" ${inputs}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velkorn-import failed")
endif()
