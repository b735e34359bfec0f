# The program's fixed texts are kept as readable UTF-8 in small text files
# and compiled in as code page 932 bytes, which is what the program handles
# inside. The conversion runs at build time with the system's iconv, so the
# bytes come from a real converter and the sources stay readable.
#
#   dorvin_cp932_texts(<target> <input.txt> <header-name> <namespace>)
#
# Each line of the input is "name = text"; blank lines and lines starting
# with # are skipped. The generated header defines `inline constexpr char
# name[]` for every line and is put on <target>'s include path.
set(DORVIN_CP932_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/cp932_header.cmake")

function(dorvin_cp932_texts target input header namespace)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(out "${out_dir}/${header}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${out}"
            "-DNAMESPACE=${namespace}" -P "${DORVIN_CP932_SCRIPT}"
    DEPENDS "${input}" "${DORVIN_CP932_SCRIPT}"
    COMMENT "Converting ${header} texts to code page 932"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${out_dir}>")
endfunction()
