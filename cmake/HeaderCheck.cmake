# Compiles every header of a source tree beside every other, in two units: one includes them
# in name order, the other in the reverse order. A header that leans on another it does not
# include, or whose names hide another header's, fails one of the two whichever order the
# program's own files happen to include them in.
#
#   halvorne_add_header_check(TARGET SOURCE_DIR <folder> LIBRARY <target whose flags the headers need>)
#
# The list is globbed again at every build, so a new header is checked without a word in
# any CMake file; the units are rewritten only when the list changes.
function(halvorne_add_header_check target)
    cmake_parse_arguments(ARG "" "SOURCE_DIR;LIBRARY" "" ${ARGN})
    if(NOT ARG_SOURCE_DIR OR NOT ARG_LIBRARY)
        message(FATAL_ERROR "halvorne_add_header_check needs SOURCE_DIR and LIBRARY")
    endif()

    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${ARG_SOURCE_DIR}" "${ARG_SOURCE_DIR}/*.h")
    list(SORT headers)
    set(forward "// Generated: every header of ${ARG_SOURCE_DIR}, in name order.\n")
    foreach(header IN LISTS headers)
        string(APPEND forward "#include \"${header}\"\n")
    endforeach()
    list(REVERSE headers)
    set(backward "// Generated: every header of ${ARG_SOURCE_DIR}, in reverse name order.\n")
    foreach(header IN LISTS headers)
        string(APPEND backward "#include \"${header}\"\n")
    endforeach()

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    file(CONFIGURE OUTPUT "${folder}/HeadersInOrder.cpp" CONTENT "${forward}" @ONLY)
    file(CONFIGURE OUTPUT "${folder}/HeadersInReverse.cpp" CONTENT "${backward}" @ONLY)

    add_library(${target} OBJECT "${folder}/HeadersInOrder.cpp" "${folder}/HeadersInReverse.cpp")
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARY})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
