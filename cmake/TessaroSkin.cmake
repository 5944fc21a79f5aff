# tessaro_pack_skin(<target name> <skin folder> <output zip> [SHARED <folder>...])
# Packs every file under the skin folder into a zip archive (paths relative to the folder), then
# adds the files of each SHARED folder the same way (the icons every language uses), again
# whenever a file of these folders changes. The target is part of "all".
find_program(TESSARO_ZIP_EXECUTABLE zip REQUIRED)

function(tessaro_pack_skin name folder output)
  cmake_parse_arguments(P "" "" "SHARED" ${ARGN})
  get_filename_component(folder "${folder}" ABSOLUTE)
  file(GLOB_RECURSE skin_files CONFIGURE_DEPENDS "${folder}/*")
  set(shared_commands)
  foreach(shared ${P_SHARED})
    get_filename_component(shared "${shared}" ABSOLUTE)
    file(GLOB_RECURSE shared_files CONFIGURE_DEPENDS "${shared}/*")
    list(APPEND skin_files ${shared_files})
    list(APPEND shared_commands
      COMMAND ${CMAKE_COMMAND} -E chdir "${shared}" ${TESSARO_ZIP_EXECUTABLE} -q -r -X -D "${output}" .)
  endforeach()
  get_filename_component(outdir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
    COMMAND ${CMAKE_COMMAND} -E remove -f "${output}"
    # -X: no extra file attributes, -D: no folder entries; the archive holds only files.
    COMMAND ${TESSARO_ZIP_EXECUTABLE} -q -r -X -D "${output}" .
    ${shared_commands}
    WORKING_DIRECTORY "${folder}"
    DEPENDS ${skin_files}
    COMMENT "Packing skin ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()
