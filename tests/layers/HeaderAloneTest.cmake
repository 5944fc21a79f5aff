# Compiles a file that includes one header and nothing else, with the include folders and
# definitions of the header's library: the header must bring everything it needs itself.
#   cmake -DCOMPILER=<c++> -DSTANDARD=<20> -DINCLUDES=<dir;dir> -DDEFINES=<def;def>
#         -DHEADER=<folder/X.h> -DWORK=<scratch folder> -P HeaderAloneTest.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(NOT STANDARD)
  set(STANDARD 20)
endif()
set(flags -std=c++${STANDARD} -fsyntax-only -fPIC)
foreach(dir ${INCLUDES})
  list(APPEND flags "-I${dir}")
endforeach()
foreach(definition ${DEFINES})
  list(APPEND flags "-D${definition}")
endforeach()
file(WRITE "${WORK}/alone.cpp" "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} ${flags} "${WORK}/alone.cpp"
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile on its own (it needs an include it does not make):\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${HEADER} compiles on its own")
