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

# tessaro_embed_file(<target> <symbol> <file> [<dependency>...]): compiles the bytes of <file>
# (made at build time, after the dependencies) into <target> as `<symbol>` / `<symbol>_size`.
function(tessaro_embed_file target symbol file)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${cpp} -DSYMBOL=${symbol} -P ${TESSARO_EMBED_FILE_SCRIPT}
    DEPENDS ${file} ${TESSARO_EMBED_FILE_SCRIPT} ${ARGN}
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp})
endfunction()

# tessaro_embed_skin(<target> <symbol> <folder>): packs <folder> as tessaro_pack_skin does and
# compiles the archive into <target> as `<symbol>` / `<symbol>_size`.
function(tessaro_embed_skin target symbol folder)
  set(zip ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.zip)
  tessaro_pack_skin(${symbol}_archive ${folder} ${zip})
  tessaro_embed_file(${target} ${symbol} ${zip} ${symbol}_archive)
endfunction()
