# The files the program embeds (factory IRs and presets), compiled into a static library:
#
#   halvorne_add_resources(TARGET NAMESPACE <namespace> HEADER_NAME <header> SOURCES <files...>)
#
# The sources and header are juceaide's "binarydata" output, as juce_add_binary_data makes
# them; the step around the generator is our own. juce_add_binary_data rewrites the
# generator's list of files at every configure, and the generator leaves the sources whose
# content is unchanged alone, so they stay older than the list and its step runs on every
# build. Here the list is written only when it changes, the step also depends on the files
# themselves, and a marker of its own records its last run: a configure and build with
# nothing new does no work, and an edited file compiles only the sources it changed (its own,
# and the index and header when its size changed).
function(halvorne_add_resources target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
    if(NOT ARG_NAMESPACE OR NOT ARG_HEADER_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "halvorne_add_resources needs NAMESPACE, HEADER_NAME and SOURCES")
    endif()

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
    file(MAKE_DIRECTORY "${folder}")
    set(files "")
    set(generated "")
    set(listing "")
    set(index 0)
    foreach(file IN LISTS ARG_SOURCES)
        get_filename_component(file "${file}" ABSOLUTE)
        list(APPEND files "${file}")
        string(APPEND listing "${file}\n")
        math(EXPR index "${index} + 1")
        list(APPEND generated "${folder}/BinaryData${index}.cpp")
    endforeach()
    list(APPEND generated "${folder}/${ARG_HEADER_NAME}")

    # Written when the build files are, and left untouched when its content is the same.
    set(listFile "${folder}/inputs")
    file(GENERATE OUTPUT "${listFile}" CONTENT "${listing}")

    # Makefiles have no rule for a generated source that went missing: the next configure
    # (tools/build.sh always configures) runs the generator again.
    set(done "${folder}/generated")
    foreach(output IN LISTS generated)
        if(NOT EXISTS "${output}")
            file(REMOVE "${done}")
        endif()
    endforeach()
    add_custom_command(OUTPUT "${done}"
        BYPRODUCTS ${generated}
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}" "${listFile}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${done}"
        DEPENDS "${listFile}" ${files}
        COMMENT "Embedding ${index} resource files"
        VERBATIM)
    # The marker as a source ties the step to the target, as the build stamp's does.
    add_library(${target} STATIC ${generated} "${done}")
    target_include_directories(${target} INTERFACE "${folder}")
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
