# Embeds a folder of files into a program at build time.
#
#   quorvel_embed(<name> PREFIX /assets DIR ${PROJECT_SOURCE_DIR}/app/assets)
#
# creates the OBJECT library <name>: one generated .cpp holding every file under DIR as a byte
# array, registered at start-up with ui_embedded under "<PREFIX>/<path under DIR>". Link it
# straight into the executable (target_link_libraries(prog PRIVATE <name>)): object files reach
# the program whole, so the registration is never dropped the way an unreferenced member of a
# static archive would be. The .cpp is regenerated when any file changes, and the folder is
# globbed again at build time so added or removed files are noticed too.
include_guard(GLOBAL)

function(quorvel_embed name)
  cmake_parse_arguments(E "" "PREFIX;DIR" "" ${ARGN})
  # Found next to this file whichever folder calls the function (include_guard skips the
  # include, and so any variable it would set, in every folder after the first).
  set(generator ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_generate.cmake)
  if(NOT E_DIR OR NOT IS_DIRECTORY "${E_DIR}")
    message(FATAL_ERROR "quorvel_embed(${name}): DIR '${E_DIR}' is not a folder")
  endif()
  if(NOT E_PREFIX MATCHES "^/")
    message(FATAL_ERROR "quorvel_embed(${name}): PREFIX must begin with '/'")
  endif()
  string(REGEX REPLACE "/+$" "" prefix "${E_PREFIX}")

  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${E_DIR}/*")
  list(SORT files)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_embedded.cpp)
  # The list's hash sits in the command line so that a removed file (which makes nothing newer)
  # still changes the command and reruns the generator after the glob re-check.
  string(SHA1 listing "${files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DPREFIX=${prefix} -DDIR=${E_DIR} -DOUT=${out}
            -DLISTING=${listing}
            -P ${generator}
    DEPENDS ${files} ${generator}
    COMMENT "Embedding ${E_DIR} under ${prefix}/"
    VERBATIM)
  add_library(${name} OBJECT ${out})
  target_link_libraries(${name} PUBLIC ui_embedded)
endfunction()
