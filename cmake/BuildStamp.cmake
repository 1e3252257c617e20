# Writes the source that tells the about panel which commit and at what time (UTC digits
# YYYYMMDDhhmmss) the program was built. Run by the build on every build:
#
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<generated .cpp> -P BuildStamp.cmake
#
# The time is taken anew only when the commit or a file of the program (its sources,
# resources and build files) changed since the last run; otherwise the generated file is
# left untouched, so a build with nothing to do stays one. A tree that is not its own git
# checkout (an unpacked archive, or one inside somebody else's repository) has no commit.
cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR OR NOT OUTPUT)
    message(FATAL_ERROR "BuildStamp.cmake needs SOURCE_DIR and OUTPUT")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)

set(commit "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND top)
        get_filename_component(top "${top}" REALPATH)
    endif()
    if(NOT failed AND top STREQUAL SOURCE_DIR)
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=9 HEAD
            OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
        # Only a hash goes into the source; a checkout without a commit yet has none.
        if(NOT failed AND head MATCHES "^[0-9a-f]+$")
            set(commit "${head}")
        endif()
    endif()
endif()

# What the program is made of: path, size and modification time of every file.
file(GLOB_RECURSE inputs LIST_DIRECTORIES false
    "${SOURCE_DIR}/source/*" "${SOURCE_DIR}/resources/*" "${SOURCE_DIR}/cmake/*")
list(APPEND inputs "${SOURCE_DIR}/CMakeLists.txt")
list(SORT inputs)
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
