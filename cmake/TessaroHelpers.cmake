# Shared helpers for the per-folder CMakeLists files.

# Adds every sub-folder of the calling folder that has its own CMakeLists.txt, in a fixed order
# first (dependencies before their users), then any others alphabetically.
function(tessaro_add_subdirs)
  set(order ${ARGN})
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(NOT child IN_LIST order)
      list(APPEND order ${child})
    endif()
  endforeach()
  foreach(child ${order})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The public corpus of PDF files written by other tools. Read-only. Named by -DTESSARO_CORPUS_DIR
# or the variable of that name in the environment, else looked for beside the checkout.
if(NOT DEFINED TESSARO_CORPUS_DIR)
  set(TESSARO_CORPUS_DIR "")
  foreach(candidate $ENV{TESSARO_CORPUS_DIR} ${CMAKE_SOURCE_DIR}/../shared/corpus)
    if(EXISTS ${candidate}/MANIFEST.tsv)
      get_filename_component(TESSARO_CORPUS_DIR ${candidate} ABSOLUTE)
      break()
    endif()
  endforeach()
  set(TESSARO_CORPUS_DIR "${TESSARO_CORPUS_DIR}" CACHE PATH "Folder of the PDF test corpus (MANIFEST.tsv)")
endif()
if(NOT TESSARO_CORPUS_DIR)
  message(WARNING "PDF test corpus not found; corpus tests will be skipped")
endif()

# tessaro_add_gtest(<name> SOURCES ... LIBS ... [ENV ...] [LABELS <label>] [LOCK <resource>])
# One test program per suite; every TEST becomes its own ctest entry. LOCK keeps its tests from
# running while another test holds the same resource (tessaro_program: the programs of bin/).
function(tessaro_add_gtest name)
  cmake_parse_arguments(T "" "LOCK" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tessaro_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TESSARO_CORPUS_DIR="${TESSARO_CORPUS_DIR}"
    TESSARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TESSARO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # An empty value would swallow the next property name, so only set what was given; the
  # environment stays one quoted list (the label and the lock are single words).
  set(properties)
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_LOCK}")
  endif()
  if(T_ENV)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${T_ENV}" ${properties})
  elseif(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Links jemalloc as the process allocator of an executable. qpdf builds and frees a large object
# graph per document; with glibc's allocator a quarter of a batch run went to malloc and free.
function(tessaro_use_fast_allocator target)
  # The sanitizers bring their own allocator.
  if(TESSARO_SANITIZE OR TESSARO_TSAN OR TESSARO_FUZZ)
    return()
  endif()
  pkg_check_modules(JEMALLOC IMPORTED_TARGET jemalloc)
  if(JEMALLOC_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
  else()
    message(WARNING "jemalloc not found: ${target} uses the C library's allocator")
  endif()
endfunction()

# tessaro_include_root(<target> <folder> [BASE <dir>] [EXCLUDE <sub-folder>...]
#                      [PUBLIC_HEADERS <header>...] [PRIVATE_HEADERS <header>...])
# Gives <target> a PUBLIC include root of its own that holds only the headers of <BASE>/<folder>
# (BASE defaults to src/), reached as "<folder>/X.h" through links to the real files. A library
# then sees its own headers and those of the libraries it links, and no others: an include that
# crosses the layers the wrong way does not compile. The links follow the headers at each
# configure (the header globs re-run it when a header is added or removed).
# A header that is the library's own business goes into a second root that only the library's
# sources see, so that a layer above cannot reach it: PUBLIC_HEADERS names the only headers its
# users get (every other one is private), PRIVATE_HEADERS names the ones they do not get. Tests
# that look inside link <target>_internals. Every private header is listed, as "<folder>/X.h", in
# the global property TESSARO_PRIVATE_HEADERS, which the include-graph test checks the sources by;
# every header of src/ as "<target>|<folder>/X.h" in TESSARO_SOURCE_HEADERS, which the test that
# compiles each header alone goes by.
function(tessaro_include_root target folder)
  cmake_parse_arguments(R "" "BASE" "EXCLUDE;PUBLIC_HEADERS;PRIVATE_HEADERS" ${ARGN})
  if(NOT R_BASE)
    set(R_BASE ${CMAKE_SOURCE_DIR}/src)
  endif()
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${CMAKE_BINARY_DIR}/include/${root_name})
  set(private_root ${CMAKE_BINARY_DIR}/include/${root_name}_private)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${R_BASE}/${folder} ${R_BASE}/${folder}/*.h)
  foreach(named ${R_PUBLIC_HEADERS} ${R_PRIVATE_HEADERS})
    if(NOT named IN_LIST headers)
      message(FATAL_ERROR "tessaro_include_root(${target} ${folder}): no header ${named}")
    endif()
  endforeach()
  set(wanted)
  set(private_headers)
  foreach(header ${headers})
    set(skip FALSE)
    foreach(excluded ${R_EXCLUDE})
      if(header MATCHES "^${excluded}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    if(R_BASE STREQUAL "${CMAKE_SOURCE_DIR}/src")
      set_property(GLOBAL APPEND PROPERTY TESSARO_SOURCE_HEADERS "${target}|${folder}/${header}")
    endif()
    if((R_PUBLIC_HEADERS AND NOT header IN_LIST R_PUBLIC_HEADERS) OR header IN_LIST R_PRIVATE_HEADERS)
      set(link ${private_root}/${folder}/${header})
      list(APPEND private_headers ${folder}/${header})
    else()
      set(link ${root}/${folder}/${header})
    endif()
    list(APPEND wanted ${link})
    if(NOT IS_SYMLINK ${link})
      get_filename_component(link_dir ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${link_dir})
      file(CREATE_LINK ${R_BASE}/${folder}/${header} ${link} SYMBOLIC)
    endif()
  endforeach()
  # A header that went away (or changed sides) takes its link along, so that nothing compiles
  # against it.
  file(GLOB_RECURSE existing LIST_DIRECTORIES false ${root}/* ${private_root}/*)
  foreach(link ${existing})
    if(NOT link IN_LIST wanted)
      file(REMOVE ${link})
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
  if(private_headers)
    target_include_directories(${target} PRIVATE ${private_root})
    if(NOT TARGET ${target}_internals)
      add_library(${target}_internals INTERFACE)
      target_link_libraries(${target}_internals INTERFACE ${target})
    endif()
    target_include_directories(${target}_internals INTERFACE ${private_root})
    set_property(GLOBAL APPEND PROPERTY TESSARO_PRIVATE_HEADERS ${private_headers})
  endif()
endfunction()
