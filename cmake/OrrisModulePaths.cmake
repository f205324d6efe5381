# Where the app's own modules are installed, relative to the prefix, and the path by which the
# executable finds the Wayland module from its own folder (platform/wayland/WaylandModule.cpp).
# Distributions may pass the install folders as absolute paths (-DCMAKE_INSTALL_LIBDIR=/usr/lib64):
# a folder under the prefix is taken relative to it, so that the build tree, the install and the
# executable's lookup agree whichever form it has. One outside the prefix is refused: the
# executable looks for its modules beside itself, within the prefix.
#   orris_module_paths(PREFIX BINDIR LIBDIR MODULE_DIR_VAR MODULE_FROM_BINDIR_VAR)
function(orris_module_paths prefix bindir libdir module_dir_var from_bindir_var)
    foreach(kind bindir libdir)
        if(IS_ABSOLUTE "${${kind}}")
            cmake_path(SET folder NORMALIZE "${${kind}}/")
            cmake_path(SET base NORMALIZE "${prefix}/")
            cmake_path(IS_PREFIX base "${folder}" under_prefix)
            if(NOT under_prefix)
                string(TOUPPER ${kind} name)
                message(FATAL_ERROR "CMAKE_INSTALL_${name} (${${kind}}) is not under CMAKE_INSTALL_PREFIX (${prefix}): "
                    "the executable finds its modules from its own folder, within the prefix")
            endif()
            cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${base}")
            string(REGEX REPLACE "/$" "" ${kind} "${folder}")
        endif()
    endforeach()
    set(module_dir ${libdir}/orris-hollows/modules)
    file(RELATIVE_PATH from_bindir /${bindir} /${module_dir}/orris-hollows-wayland.so)
    set(${module_dir_var} ${module_dir} PARENT_SCOPE)
    set(${from_bindir_var} ${from_bindir} PARENT_SCOPE)
endfunction()
