# The source that tells the about panel which commit and at what time (UTC digits
# YYYYMMDDhhmmss) the program was built.
#
# Included from CMakeLists.txt, it defines halvorne_add_build_stamp(TARGET OUTPUT): a build
# step that writes OUTPUT and compiles it into TARGET. The step runs only when the commit
# moved or a file of the program (its sources, resources and build files) changed, so a
# build with nothing to do stays one.
#
# Run as a script, it writes the source:
#
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<generated .cpp> -P BuildStamp.cmake
#
# The time is taken anew only when the commit or a file of the program changed since the
# last run; otherwise the generated file is left untouched. A tree that is not its own git
# checkout (an unpacked archive, or one inside somebody else's repository) has no commit.
cmake_minimum_required(VERSION 3.22)

find_program(GIT_EXECUTABLE git)

# The files of the program under dir, sorted, in var. Extra arguments go to the glob.
function(_halvorne_stamp_inputs dir var)
    file(GLOB_RECURSE inputs LIST_DIRECTORIES false ${ARGN}
        "${dir}/source/*" "${dir}/resources/*" "${dir}/cmake/*")
    list(APPEND inputs "${dir}/CMakeLists.txt")
    list(SORT inputs)
    set(${var} "${inputs}" PARENT_SCOPE)
endfunction()

# git's directory for dir in var when dir is the top of its own checkout; otherwise empty.
function(_halvorne_own_git_dir dir var)
    set(${var} "" PARENT_SCOPE)
    if(NOT GIT_EXECUTABLE)
        return()
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${dir}" rev-parse --show-toplevel --absolute-git-dir
        OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
        return()
    endif()
    string(REPLACE "\n" ";" lines "${lines}")
    list(LENGTH lines count)
    if(NOT count EQUAL 2)
        return()
    endif()
    list(GET lines 0 top)
    list(GET lines 1 gitDir)
    get_filename_component(top "${top}" REALPATH)
    if(top STREQUAL dir)
        set(${var} "${gitDir}" PARENT_SCOPE)
    endif()
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
    function(halvorne_add_build_stamp target output)
        get_filename_component(sourceDir "${CMAKE_CURRENT_SOURCE_DIR}" REALPATH)

        # A file added or removed changes the list (the glob is checked on every build), and
        # the list file with it: the stamp follows a removal as well as an edit.
        _halvorne_stamp_inputs("${sourceDir}" inputs CONFIGURE_DEPENDS)
        set(listFile "${output}.inputs")
        string(REPLACE ";" "\n" listing "${inputs}")
        set(previous "")
        if(EXISTS "${listFile}")
            file(READ "${listFile}" previous)
        endif()
        if(NOT previous STREQUAL listing)
            file(WRITE "${listFile}" "${listing}")
        endif()

        # HEAD changes with a checkout or a detached commit; HEAD's log takes a line for every
        # commit, reset or merge on the branch as well. Without that log, the branch's own ref
        # stands in; git may pack (remove) it, so CMake also reconfigures when it changes, which
        # finds it again.
        set(gitFiles "")
        _halvorne_own_git_dir("${sourceDir}" gitDir)
        if(gitDir)
            list(APPEND gitFiles "${gitDir}/HEAD")
            if(EXISTS "${gitDir}/logs/HEAD")
                list(APPEND gitFiles "${gitDir}/logs/HEAD")
            else()
                execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${sourceDir}" rev-parse --path-format=absolute --git-common-dir
                    OUTPUT_VARIABLE commonDir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${sourceDir}" symbolic-ref -q HEAD
                    OUTPUT_VARIABLE ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                set(refFiles "${gitDir}/HEAD")
                foreach(candidate "${commonDir}/${ref}" "${commonDir}/packed-refs")
                    if(ref AND commonDir AND EXISTS "${candidate}")
                        list(APPEND refFiles "${candidate}")
                    endif()
                endforeach()
                list(APPEND gitFiles ${refFiles})
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${refFiles})
            endif()
        endif()

        set(done "${output}.done")
        add_custom_command(OUTPUT "${done}"
            BYPRODUCTS "${output}"
            COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${sourceDir}" "-DOUTPUT=${output}"
                    -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            COMMAND "${CMAKE_COMMAND}" -E touch "${done}"
            DEPENDS ${inputs} ${gitFiles} "${listFile}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            COMMENT "Taking the build stamp"
            VERBATIM)
        # The marker as a source ties the step to the target; Makefiles find no rule for the
        # generated source without it.
        target_sources(${target} PRIVATE "${output}" "${done}")
    endfunction()
    return()
endif()

if(NOT SOURCE_DIR OR NOT OUTPUT)
    message(FATAL_ERROR "BuildStamp.cmake needs SOURCE_DIR and OUTPUT")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)

set(commit "")
_halvorne_own_git_dir("${SOURCE_DIR}" gitDir)
if(gitDir)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=9 HEAD
        OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    # Only a hash goes into the source; a checkout without a commit yet has none.
    if(NOT failed AND head MATCHES "^[0-9a-f]+$")
        set(commit "${head}")
    endif()
endif()

# What the program is made of: path, size and modification time of every file.
_halvorne_stamp_inputs("${SOURCE_DIR}" inputs)
set(listing "${commit}\n")
foreach(input IN LISTS inputs)
    if(EXISTS "${input}")
        file(SIZE "${input}" size)
        file(TIMESTAMP "${input}" modified "%s" UTC)
        string(APPEND listing "${input} ${size} ${modified}\n")
    endif()
endforeach()
string(MD5 fingerprint "${listing}")

set(header "// Build inputs ${fingerprint}")
if(EXISTS "${OUTPUT}")
    file(STRINGS "${OUTPUT}" previous LIMIT_COUNT 1)
    if(previous STREQUAL header)
        return()
    endif()
endif()

# SOURCE_DATE_EPOCH, when set, stands for the time (a reproducible build).
string(TIMESTAMP built "%Y%m%d%H%M%S" UTC)
file(WRITE "${OUTPUT}.part" "${header}
// Written by cmake/BuildStamp.cmake on every build that changes the commit or a file.
#include \"appkit/BuildStamp.h\"

quillstrand::appkit::BuildOrigin quillstrand::appkit::thisBuild() noexcept
{
    return { \"${commit}\", ${built}LL };
}
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
