# Keys typed on KWin's seat, through KWin's fake-input protocol, for the end-to-end tests and the
# benchmarks that run on KWin (the client code is generated from the protocol's description, which
# plasma-wayland-protocols installs). ORRIS_E2E_KWIN_FAKE_INPUT names the program, or is empty.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORRIS_E2E_WAYLAND IMPORTED_TARGET wayland-client)
find_package(PlasmaWaylandProtocols QUIET CONFIG)
find_program(ORRIS_WAYLAND_SCANNER wayland-scanner)
if(ORRIS_E2E_WAYLAND_FOUND AND PlasmaWaylandProtocols_FOUND AND ORRIS_WAYLAND_SCANNER)
    # The generated protocol code is C.
    enable_language(C)
    set(protocol ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
    set(generated ${CMAKE_BINARY_DIR}/kwin-fake-input)
    add_custom_command(OUTPUT ${generated}/fake-input-client-protocol.h ${generated}/fake-input-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND ${ORRIS_WAYLAND_SCANNER} client-header ${protocol} ${generated}/fake-input-client-protocol.h
        COMMAND ${ORRIS_WAYLAND_SCANNER} private-code ${protocol} ${generated}/fake-input-protocol.c
        DEPENDS ${protocol} VERBATIM)
    add_executable(orris_e2e_kwin_fake_input ${PROJECT_SOURCE_DIR}/tests/e2e/helpers/kwin_fake_input.c
        ${generated}/fake-input-protocol.c ${generated}/fake-input-client-protocol.h)
    target_include_directories(orris_e2e_kwin_fake_input PRIVATE ${generated})
    target_link_libraries(orris_e2e_kwin_fake_input PRIVATE PkgConfig::ORRIS_E2E_WAYLAND)
    set_target_properties(orris_e2e_kwin_fake_input PROPERTIES AUTOMOC OFF)
    set(ORRIS_E2E_KWIN_FAKE_INPUT $<TARGET_FILE:orris_e2e_kwin_fake_input>)
else()
    set(ORRIS_E2E_KWIN_FAKE_INPUT "")
endif()
