# Compiles a file that includes one header and nothing else, with the include folders and
# definitions of the header's library: the header must bring everything it needs itself.
#   cmake -DCOMPILER=<c++> -DSTANDARD=<20> -DINCLUDES=<dir;dir> -DDEFINES=<def;def>
#         -DHEADER=<folder/X.h> -DWORK=<scratch folder> -P HeaderAloneTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ProbeCompile.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
probe_compile("#include \"${HEADER}\"\n" rc err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile on its own (it needs an include it does not make):\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${HEADER} compiles on its own")
