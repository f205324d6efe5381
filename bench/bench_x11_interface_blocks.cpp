// The longest the app's interface thread is held during a user's working session on X11 (context
// changes, copies with a value, settings changes: WorkingSession.h), on the private X server of
// tests/e2e/with-display (script/bench runs bench_x11_* programs there), where the probe is a
// _NET_WM_PING to one of the app's windows. The same session on each Wayland session is
// bench_session_interface_blocks's BM_WorkingSessionInterfaceBlocks.
//
// ORRIS_BENCH_BEFORE_APP names another build of the app (one from before a change): it is
// measured first, in the same run, and reported beside the app built here.

#include "WorkingSession.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        std::fprintf(stderr, "an X11 bench: run it under tests/e2e/with-display (script/bench does)\n");
        return 1;
    }
    SessionBench::registerBesideBefore("BM_WorkingSessionInterfaceBlocks",
                                       WorkingSession::BM_WorkingSessionInterfaceBlocks);
    SessionBench::runRegistered(argc, argv);
    return WorkingSession::failed ? 1 : 0;
}
