# SPDX-License-Identifier: BSD-2-Clause
# Removes from PREFIX the files that installing BUILD_DIR with that prefix
# puts there. They are found by installing into a staging folder first, so
# the list is always that of the install rules. Folders stay, as after
# any uninstall: they may hold other programs' files.
# In: BUILD_DIR, PREFIX.
get_filename_component(prefix "${PREFIX}" ABSOLUTE)
get_filename_component(build "${BUILD_DIR}" ABSOLUTE)
set(stage "${build}/uninstall-stage")
file(REMOVE_RECURSE "${stage}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${stage}"
          ${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${stage}")
  message(FATAL_ERROR "cannot list what installing ${build} puts in ${prefix}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")
foreach(file ${installed})
  if(EXISTS "/${file}" OR IS_SYMLINK "/${file}")
    message(STATUS "Removing: /${file}")
    file(REMOVE "/${file}")
    if(EXISTS "/${file}" OR IS_SYMLINK "/${file}")
      message(SEND_ERROR "cannot remove /${file}")
    endif()
  endif()
endforeach()
