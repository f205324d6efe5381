// kwin_fake_input KEYCODE...: types one key combination on KWin's seat, as a keyboard would:
// presses the Linux key codes in the order given, then releases them in reverse order (125 42 25
// is Super+Shift+P, 1 is Escape).
// kwin_fake_input -: stays connected and types each line of its standard input as one
// combination; prints "ready" once KWin took it. One connection for a whole session keeps KWin's
// seat, and so Xwayland's input devices, the same from start to end.
// KWin offers ordinary clients its fake-input protocol for this; the protocol's code comes from
// wayland-scanner at build time. Exits 2 when KWin does not offer it.
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#define MAX_KEYS 16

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

// Reads the key codes of one combination from words; returns their number, or -1.
static int parse_keys(char** words, int count, uint32_t* keys) {
    if (count < 1 || count > MAX_KEYS) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        char* end = NULL;
        const long key = strtol(words[i], &end, 10);
        if (end == words[i] || *end != '\0' || key <= 0 || key > 767) {
            return -1;
        }
        keys[i] = (uint32_t)key;
    }
    return count;
}

static int type_keys(struct wl_display* display, const uint32_t* keys, int count) {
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
    return wl_display_roundtrip(display) < 0 ? 1 : 0;
}

// Types each line of the standard input; ends at its end or when the compositor goes.
static int type_lines(struct wl_display* display) {
    char line[256];
    printf("ready\n");
    fflush(stdout);
    while (fgets(line, sizeof line, stdin) != NULL) {
        char* words[MAX_KEYS + 1];
        int count = 0;
        for (char* word = strtok(line, " \t\r\n"); word != NULL && count <= MAX_KEYS; word = strtok(NULL, " \t\r\n")) {
            words[count++] = word;
        }
        uint32_t keys[MAX_KEYS];
        if (count == 0) {
            continue;
        }
        if (parse_keys(words, count, keys) < 0) {
            fprintf(stderr, "not a key combination: %s\n", line);
            continue;
        }
        if (type_keys(display, keys, count) != 0) {
            return 1;
        }
        printf("typed\n");
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    uint32_t keys[MAX_KEYS];
    const int reads_lines = argc == 2 && strcmp(argv[1], "-") == 0;
    if (!reads_lines && parse_keys(argv + 1, argc - 1, keys) < 0) {
        fprintf(stderr, "usage: %s KEYCODE... (at most %d), or %s -\n", argv[0], MAX_KEYS, argv[0]);
        return 64;
    }

    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    int status = 2;
    if (fake_input == NULL) {
        fprintf(stderr, "the compositor offers no fake input (version 4)\n");
    } else {
        org_kde_kwin_fake_input_authenticate(fake_input, "orris-e2e", "end-to-end test keys");
        status = reads_lines ? type_lines(display) : type_keys(display, keys, argc - 1);
        org_kde_kwin_fake_input_destroy(fake_input);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
