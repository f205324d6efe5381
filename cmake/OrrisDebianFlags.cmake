# ORRIS_DEBIAN_FLAGS: build with the flags a Debian package build uses, as dpkg-buildflags gives
# them with every hardening feature on (fortified functions, stack protection, read-only
# relocations bound at start). The builds that make packages turn it on.
option(ORRIS_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" OFF)
if(ORRIS_DEBIAN_FLAGS)
    find_program(ORRIS_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${ORRIS_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        if(kind STREQUAL "LDFLAGS")
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
    endforeach()
endif()
