// kwin_fake_input KEYCODE...: types a key combination on KWin's seat, as a keyboard would: presses
// the Linux key codes in the order given, then releases them in reverse order (125 42 25 is
// Super+Shift+P, 1 is Escape). KWin offers ordinary clients its fake-input protocol for this; the
// protocol's code comes from wayland-scanner at build time. Exits 2 when KWin does not offer it.
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake_input;

static void global_added(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
    (void)data;
    // Key events came with version 4.
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

// A short pause between key events, so that the compositor sees a press before the next one, as
// with a person's fingers.
static void pause_briefly(void) {
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s KEYCODE...\n", argv[0]);
        return 64;
    }
    uint32_t keys[16];
    const int count = argc - 1;
    if (count > 16) {
        fprintf(stderr, "at most 16 keys\n");
        return 64;
    }
    for (int i = 0; i < count; ++i) {
        char* end = NULL;
        const long key = strtol(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end != '\0' || key <= 0 || key > 767) {
            fprintf(stderr, "not a key code: %s\n", argv[i + 1]);
            return 64;
        }
        keys[i] = (uint32_t)key;
    }

    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        fprintf(stderr, "the compositor offers no fake input (version 4)\n");
        wl_display_disconnect(display);
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "orris-e2e", "end-to-end test keys");
    for (int i = 0; i < count; ++i) {
        org_kde_kwin_fake_input_keyboard_key(fake_input, keys[i], WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
        pause_briefly();
    }
    for (int i = count - 1; i >= 0; --i) {
        org_kde_kwin_fake_input_keyboard_key(fake_input, keys[i], WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
        pause_briefly();
    }
    const int failed = wl_display_roundtrip(display) < 0;
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return failed ? 1 : 0;
}
