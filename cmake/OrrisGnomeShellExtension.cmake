# The GNOME Shell extension, made from resources/gnome-shell into
# <build>/gnome-shell/extensions/<uuid>/ (metadata.json and extension.js), and installed under
# share/gnome-shell/extensions/. GNOME Shell 43 and 44 load extension.js as a script that reaches
# the shell through `imports`; 45 and later load it as an ES module: two copies of the same
# bridge, each under its own uuid with the shell versions it is for (a shell shows the other one
# as made for another version). The end-to-end tests install the build's copies into their
# session. Where gnome-extensions is installed (GNOME Shell's), the build also packs each copy into
# <build>/gnome-shell/<uuid>.shell-extension.zip, the bundle the GNOME extensions site takes, with
# the project's licence (LICENSE, MIT) beside the two files; the shell versions a copy lists are
# those the tests ran it on. The installed copies carry no licence of their own: the package's
# copyright file holds it.

set(ORRIS_GNOME_SHELL_SOURCE_DIR ${PROJECT_SOURCE_DIR}/resources/gnome-shell)
set(ORRIS_GNOME_SHELL_EXTENSIONS_DIR ${CMAKE_BINARY_DIR}/gnome-shell/extensions)
set(ORRIS_GNOME_SHELL_UUID orris-hollows@orris-hollows.app)
set(ORRIS_GNOME_SHELL_LEGACY_UUID orris-hollows-legacy@orris-hollows.app)

# bridge.js is pasted into each extension.js when CMake runs, so a change to it must run CMake.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORRIS_GNOME_SHELL_SOURCE_DIR}/bridge.js)

function(orris_gnome_shell_extension uuid name shell_versions wrapper)
    file(READ ${ORRIS_GNOME_SHELL_SOURCE_DIR}/bridge.js ORRIS_GNOME_SHELL_BRIDGE)
    set(ORRIS_EXTENSION_UUID ${uuid})
    set(ORRIS_EXTENSION_NAME ${name})
    list(TRANSFORM shell_versions PREPEND "\"")
    list(TRANSFORM shell_versions APPEND "\"")
    list(JOIN shell_versions ", " ORRIS_EXTENSION_SHELL_VERSIONS)
    set(folder ${ORRIS_GNOME_SHELL_EXTENSIONS_DIR}/${uuid})
    configure_file(${ORRIS_GNOME_SHELL_SOURCE_DIR}/${wrapper} ${folder}/extension.js @ONLY)
    configure_file(${ORRIS_GNOME_SHELL_SOURCE_DIR}/metadata.json.in ${folder}/metadata.json @ONLY)
    install(FILES ${folder}/extension.js ${folder}/metadata.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${uuid})
    if(ORRIS_GNOME_EXTENSIONS_TOOL)
        set(bundle ${CMAKE_BINARY_DIR}/gnome-shell/${uuid}.shell-extension.zip)
        add_custom_command(OUTPUT ${bundle}
            COMMAND ${ORRIS_GNOME_EXTENSIONS_TOOL} pack --force --out-dir=${CMAKE_BINARY_DIR}/gnome-shell
                --extra-source=${PROJECT_SOURCE_DIR}/LICENSE ${folder}
            DEPENDS ${folder}/extension.js ${folder}/metadata.json ${PROJECT_SOURCE_DIR}/LICENSE VERBATIM)
        set_property(GLOBAL APPEND PROPERTY ORRIS_GNOME_SHELL_BUNDLES ${bundle})
    endif()
endfunction()

find_program(ORRIS_GNOME_EXTENSIONS_TOOL gnome-extensions)

orris_gnome_shell_extension(${ORRIS_GNOME_SHELL_LEGACY_UUID} "Orris Hollows (GNOME 43 and 44)" "43;44"
    extension-imports.js.in)
orris_gnome_shell_extension(${ORRIS_GNOME_SHELL_UUID} "Orris Hollows" "45;46;47;48;49;50;51" extension-module.js.in)

get_property(ORRIS_GNOME_SHELL_BUNDLES GLOBAL PROPERTY ORRIS_GNOME_SHELL_BUNDLES)
if(ORRIS_GNOME_SHELL_BUNDLES)
    add_custom_target(orris_gnome_shell_bundles ALL DEPENDS ${ORRIS_GNOME_SHELL_BUNDLES})
else()
    message(STATUS "gnome-extensions not found: the GNOME Shell extension's bundles are not made")
endif()
