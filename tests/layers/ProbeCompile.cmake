# probe_compile(<source text> <result var> <error var>): compiles a one-file probe in ${WORK} with
# -fsyntax-only and the include folders (INCLUDES), definitions (DEFINES) and C++ standard
# (STANDARD, 20 when not given) a library's own sources get; the compiler's exit code and its
# error text come back in the two variables. Shared by the scripts of tests/layers.
function(probe_compile text result_var error_var)
  set(standard ${STANDARD})
  if(NOT standard)
    set(standard 20)
  endif()
  set(flags -std=c++${standard} -fsyntax-only -fPIC)
  foreach(dir ${INCLUDES})
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(definition ${DEFINES})
    list(APPEND flags "-D${definition}")
  endforeach()
  string(MD5 name "${text}")
  file(WRITE "${WORK}/${name}.cpp" "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} "${WORK}/${name}.cpp"
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(${result_var} ${rc} PARENT_SCOPE)
  set(${error_var} "${err}" PARENT_SCOPE)
endfunction()
