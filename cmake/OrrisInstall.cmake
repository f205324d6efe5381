# What `cmake --install` puts under a prefix, and the Debian package made from the same rules:
#   bin/orris-hollows
#   lib/orris-hollows/modules/orris-hollows-wayland.so (lib/<triplet>/ under /usr on Debian): the module
#   the app loads on a Wayland session
#   share/applications/app.orris_hollows.OrrisHollows.desktop (the app's id, as the metainfo's)
#   share/icons/hicolor/scalable/apps/orris-hollows.svg
#   share/metainfo/app.orris_hollows.OrrisHollows.metainfo.xml
#   share/gnome-shell/extensions/<uuid>/{metadata.json,extension.js}, for each GNOME Shell
#   extension uuid (OrrisGnomeShellExtension.cmake)
#   share/man/man1/orris-hollows.1.gz
#   share/doc/orris-hollows/{copyright,changelog.gz} (the licence, machine-readable, and the
#   release history, as Debian keeps them)
# Packages come from the default build, whose libraries are static: a build with
# ORRIS_SHARED_LIBS installs the same files, but its executable needs the build tree's libraries.

include(GNUInstallDirs)

set(ORRIS_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)
set(ORRIS_METAINFO_ID app.orris_hollows.OrrisHollows)

# The built executable sits at <build>/bin/orris-hollows whatever folder defines it, so that
# script/run and the README can name it.
set_target_properties(orris-hollows PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The installed executable finds its libraries where the system keeps them: no RUNPATH of its own
# (qt_standard_project_setup() would give it $ORIGIN/../lib).
set_target_properties(orris-hollows PROPERTIES INSTALL_RPATH "")
install(TARGETS orris-hollows RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orris-hollows-wayland LIBRARY DESTINATION ${ORRIS_MODULE_DIR})

# The manual page and the changelog are installed compressed, as Debian keeps them: gzip -9n (no
# name or time in the header), so that the same sources always make the same files.
find_program(ORRIS_GZIP gzip REQUIRED)
set(ORRIS_COMPRESSED_DOCS)
function(orris_compressed_doc source target)
    add_custom_command(OUTPUT ${target}
        COMMAND ${ORRIS_GZIP} -9nc ${source} > ${target}
        DEPENDS ${source} VERBATIM)
    set(ORRIS_COMPRESSED_DOCS ${ORRIS_COMPRESSED_DOCS} ${target} PARENT_SCOPE)
endfunction()
orris_compressed_doc(${PROJECT_SOURCE_DIR}/resources/man/orris-hollows.1 ${CMAKE_BINARY_DIR}/orris-hollows.1.gz)
orris_compressed_doc(${PROJECT_SOURCE_DIR}/resources/debian/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_target(orris_compressed_docs ALL DEPENDS ${ORRIS_COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/orris-hollows.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(ORRIS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orris-hollows)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${ORRIS_DOC_DIR})

# The menu entry starts the installed executable by its full path, which is only known when the
# install runs (`--prefix` or the package's /usr); a ~/.local/bin that is not yet on the session's
# PATH would otherwise leave the entry dead.
set(ORRIS_DESKTOP_ENTRY ${CMAKE_CURRENT_BINARY_DIR}/${ORRIS_METAINFO_ID}.desktop)
install(CODE "
    set(ORRIS_DESKTOP_TEMPLATE \"${ORRIS_DESKTOP_DIR}/${ORRIS_METAINFO_ID}.desktop.in\")
    set(ORRIS_DESKTOP_ENTRY \"${ORRIS_DESKTOP_ENTRY}\")
    set(ORRIS_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orris-hollows\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/OrrisDesktopEntry.cmake\")")
# Earlier versions installed the entry as orris-hollows.desktop: an install over one of them (a
# ~/.local install) would show the app twice in the menu. That file goes, by its exact name and
# only as a regular file: a symlink or anything else there is someone else's and may stand for
# anything. The path is under DESTDIR, so a package's staging never touches the system's own
# files; on a package upgrade dpkg itself removes the files of the older package.
install(CODE "
    set(old_data \"${CMAKE_INSTALL_DATADIR}\")
    if(NOT IS_ABSOLUTE \"\${old_data}\")
        set(old_data \"\${CMAKE_INSTALL_PREFIX}/\${old_data}\")
    endif()
    set(old_entry \"\$ENV{DESTDIR}\${old_data}/applications/orris-hollows.desktop\")
    # test -f follows a symlink: with the symlink ruled out first, a regular file alone passes.
    execute_process(COMMAND test -f \"\${old_entry}\" RESULT_VARIABLE regular_status)
    if(NOT IS_SYMLINK \"\${old_entry}\" AND regular_status EQUAL 0)
        message(STATUS \"Removing the earlier version's menu entry: \${old_entry}\")
        file(REMOVE \"\${old_entry}\")
    endif()")
install(FILES ${ORRIS_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORRIS_DESKTOP_DIR}/orris-hollows.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ORRIS_DESKTOP_DIR}/${ORRIS_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
include(${CMAKE_CURRENT_LIST_DIR}/OrrisGnomeShellExtension.cmake)

# cpack -G DEB: the package installs under /usr. CPACK_SET_DESTDIR keeps CMAKE_INSTALL_PREFIX at
# /usr while the files are staged, so the menu entry names /usr/bin/orris-hollows.
set(CPACK_PACKAGE_NAME orris-hollows)
set(CPACK_PACKAGE_VENDOR "Orris Hollows")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reusable prompts for AI coding agents, one click away")
# Lines of the package's long description stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "A tray accessory that keeps a library of reusable text prompts for AI
coding agents in hand-editable YAML files, notices the app and project folder
you work in, and copies the chosen prompt to the clipboard from a floating
panel.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://orris-hollows.app)
set(CPACK_PACKAGE_CONTACT "Orris Hollows developers <developers@orris-hollows.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends comes from dpkg-shlibdeps, as a distribution's build makes it: the packages of the
# libraries the executable links, under the names and versions of the release it was built on
# (Debian 13 renamed many of Debian 12's). A build with ORRIS_SHARED_LIBS also links the project's
# own libraries from the build tree, which no package provides. The xcb platform plugin ships in
# libqt6gui6. libcanberra is loaded only when a copy sound plays, so the app runs without it;
# without Qt's translations, Qt's own menus and dialogs stay in English.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcanberra0, sound-theme-freedesktop, qt6-translations-l10n")
include(CPack)
