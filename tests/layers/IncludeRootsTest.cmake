# Compiles two one-line probes with the include folders a library's own sources get: one that
# includes a header the library may use (it must compile), one that includes a header of a layer
# above it (it must not be found).
#   cmake -DCOMPILER=<c++> -DINCLUDES=<dir;dir> -DALLOWED=<header> -DFORBIDDEN=<header>
#         -DWORK=<scratch folder> -P IncludeRootsTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ProbeCompile.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

probe_compile("#include ${ALLOWED}\n" rc err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ALLOWED} should compile with these include folders and does not:\n${err}")
endif()

probe_compile("#include ${FORBIDDEN}\n" rc err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${FORBIDDEN} compiles with the include folders of a layer below it")
endif()
string(REGEX REPLACE "[<>\"]" "" name "${FORBIDDEN}")
if(NOT err MATCHES "${name}: No such file")
  message(FATAL_ERROR "${FORBIDDEN} failed for another reason than not being found:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${FORBIDDEN} is out of reach, ${ALLOWED} compiles")
