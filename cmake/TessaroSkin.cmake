# tessaro_pack_skin(<target name> <skin folder> <output zip>)
# Packs every file under the skin folder into a zip archive (paths relative to the folder), again
# whenever a file of the folder changes. The target is part of "all".
find_program(TESSARO_ZIP_EXECUTABLE zip REQUIRED)

function(tessaro_pack_skin name folder output)
  get_filename_component(folder "${folder}" ABSOLUTE)
  file(GLOB_RECURSE skin_files CONFIGURE_DEPENDS "${folder}/*")
  get_filename_component(outdir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
    COMMAND ${CMAKE_COMMAND} -E remove -f "${output}"
    # -X: no extra file attributes, -D: no folder entries; the archive holds only files.
    COMMAND ${TESSARO_ZIP_EXECUTABLE} -q -r -X -D "${output}" .
    WORKING_DIRECTORY "${folder}"
    DEPENDS ${skin_files}
    COMMENT "Packing skin ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()
