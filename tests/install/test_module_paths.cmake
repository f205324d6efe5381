# Where the Wayland module is installed and how the executable finds it, for the install folders a
# user or a distribution passes, relative or absolute: the path the executable holds, taken from
# its installed folder, names the installed module. A libdir outside the prefix is refused.
#   cmake -P test_module_paths.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/OrrisModulePaths.cmake)

# This script, run again with ORRIS_OUTSIDE_PREFIX, configures a libdir outside the prefix.
if(DEFINED ORRIS_OUTSIDE_PREFIX)
    orris_module_paths(/usr bin /opt/lib64 module_dir from_bindir)
    return()
endif()

# prefix | bindir | libdir | the module's folder under the prefix
set(cases
    "/usr/local|bin|lib|lib/orris-hollows/modules"
    "/usr|bin|lib/x86_64-linux-gnu|lib/x86_64-linux-gnu/orris-hollows/modules"
    "/usr|bin|/usr/lib64|lib64/orris-hollows/modules"
    "/usr/|bin|/usr/lib64/|lib64/orris-hollows/modules"
    "/tmp/my prefix|/tmp/my prefix/bin|/tmp/my prefix/lib64|lib64/orris-hollows/modules"
    "/opt/orris|libexec/orris|/opt/orris/lib|lib/orris-hollows/modules")
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 prefix)
    list(GET fields 1 bindir)
    list(GET fields 2 libdir)
    list(GET fields 3 expected_dir)
    orris_module_paths("${prefix}" "${bindir}" "${libdir}" module_dir from_bindir)
    # As the install lays the files out (a relative destination is under the prefix) and as the
    # executable looks: its own folder, then the path it holds.
    cmake_path(ABSOLUTE_PATH bindir BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE installed_bindir)
    cmake_path(ABSOLUTE_PATH module_dir BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE installed_dir)
    cmake_path(SET found NORMALIZE "${installed_bindir}/${from_bindir}")
    cmake_path(SET installed NORMALIZE "${installed_dir}/orris-hollows-wayland.so")
    if(NOT module_dir STREQUAL expected_dir OR NOT found STREQUAL installed)
        message(SEND_ERROR "prefix ${prefix}, bindir ${bindir}, libdir ${libdir}: the module goes to ${module_dir} "
            "(expected ${expected_dir}), installed as ${installed}, and the executable looks at ${found}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

# Outside the prefix the configuration stops and says why.
execute_process(COMMAND ${CMAKE_COMMAND} -DORRIS_OUTSIDE_PREFIX=1 -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status ERROR_VARIABLE said)
if(status EQUAL 0 OR NOT said MATCHES "CMAKE_INSTALL_LIBDIR \\(/opt/lib64\\) is not under CMAKE_INSTALL_PREFIX")
    message(SEND_ERROR "a libdir outside the prefix was taken: status ${status}: ${said}")
    math(EXPR failures "${failures} + 1")
endif()

if(failures)
    message(FATAL_ERROR "FAIL: ${failures} case(s)")
endif()
message(STATUS "PASS")
