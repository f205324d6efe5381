/*
 * Checks the foreign toplevel focused-window source against a compositor that the test runs on its
 * own Qt event loop, offering the wlr foreign toplevel manager on a socket in a temporary folder.
 * FakeCompositor keeps each toplevel together with the handles it announced to each bound manager.
 * add(), setActivated() and close() write protocol events that wait in the client buffers until
 * send() flushes them, so one send() is one batch for the source. Client requests are dispatched
 * from a QSocketNotifier on the display's event-loop descriptor, so the compositor only moves
 * while QTRY_* spins the loop. The tests compare the list of windows the source reports at each
 * change, and check that a source lacking its module or a compositor settles on unavailable.
 */
#include "platform/wayland/ForeignToplevelFocusedWindowSource.h"

#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <wayland-server.h>
#include <wlr-foreign-toplevel-management-unstable-v1-server-protocol.h>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using State = FocusedWindowSource::State;

namespace {

// A compositor of the test's own, on the test's thread (the source waits for nothing), offering
// the foreign toplevel protocol on a socket in a folder of the test's. What the test changes goes
// out at send(), all at once, as a compositor sends what one moment changed.
class FakeCompositor {
public:
    // If bind, listen or adding the descriptor fails, the listener is closed and the display has
    // no socket, so a source started against this path finds no compositor.
    explicit FakeCompositor(const QString& path) : m_display(wl_display_create()) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        // No terminator is copied: the zero-initialised address supplies it, provided the path is
        // shorter than sun_path.
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0 || wl_display_add_socket_fd(m_display, listener) != 0) {
            ::close(listener);
        }
        // Version 3 is the highest offered; bind() creates the manager at whatever version the
        // client asks for, and gets this object back as its data.
        wl_global_create(m_display, &zwlr_foreign_toplevel_manager_v1_interface, 3, this, &FakeCompositor::bind);
        wl_event_loop* loop = wl_display_get_event_loop(m_display);
        // Dispatch uses a zero timeout, so it handles only what is already pending; the flush then
        // pushes the replies it produced, since nothing else would.
        m_notifier = std::make_unique<QSocketNotifier>(wl_event_loop_get_fd(loop), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, loop] {
            wl_event_loop_dispatch(loop, 0);
            wl_display_flush_clients(m_display);
        });
    }
    // The notifier goes first so no dispatch runs during teardown; destroying the clients runs the
    // resource destructors, which still need m_managers and m_toplevels, so this must happen in
    // the body rather than after it.
    ~FakeCompositor() {
        m_notifier.reset();
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
    }

    // A new toplevel; its number for the calls below.
    int add(const QString& appId, const QString& title, bool activated) {
        // Managers that bind later get this toplevel from bind(), which replays every entry.
        m_toplevels.append({appId, title, activated, {}});
        for (wl_resource* manager : std::as_const(m_managers)) {
            announce(manager, m_toplevels.size() - 1);
        }
        // The number is the index, so the first add() returns 0 and the second 1; close() keeps
        // the entry, so numbers stay valid.
        return int(m_toplevels.size() - 1);
    }
    void setActivated(int toplevel, bool activated) {
        // Stored first so a manager that binds afterwards is announced the current state.
        m_toplevels[toplevel].activated = activated;
        for (wl_resource* handle : std::as_const(m_toplevels[toplevel].handles)) {
            // Each handle gets its own state and done, but nothing reaches the client before
            // send() or the notifier's flush.
            sendState(handle, activated);
            zwlr_foreign_toplevel_handle_v1_send_done(handle);
        }
    }
    // The entry and its handles stay until the client sends destroy for each handle.
    void close(int toplevel) {
        for (wl_resource* handle : std::as_const(m_toplevels[toplevel].handles)) {
            zwlr_foreign_toplevel_handle_v1_send_closed(handle);
        }
    }
    void send() { wl_display_flush_clients(m_display); }

private:
    struct Toplevel {
        QString appId;
        QString title;
        bool activated = false;
        // One handle per manager the toplevel was announced to.
        QList<wl_resource*> handles;
    };

    static void bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* manager =
            wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
        // Static, so the table outlives every resource that points at it; stop is accepted and
        // does nothing.
        static const struct zwlr_foreign_toplevel_manager_v1_interface requests { .stop = ignore };
        wl_resource_set_implementation(manager, &requests, self, [](wl_resource* gone) {
            // The destructor drops the manager, so later add() calls stop announcing to a client
            // that is gone.
            static_cast<FakeCompositor*>(wl_resource_get_user_data(gone))->m_managers.removeAll(gone);
        });
        self->m_managers.append(manager);
        for (qsizetype toplevel = 0; toplevel < self->m_toplevels.size(); ++toplevel) {
            self->announce(manager, toplevel);
        }
    }
    static void ignore(wl_client*, wl_resource*) {}
    static void destroy(wl_client*, wl_resource* handle) { wl_resource_destroy(handle); }

    // The handle is created by the server, hence id 0, at the manager's version; the toplevel
    // event must precede any event on the new handle, and done closes the first batch of its
    // facts.
    void announce(wl_resource* manager, qsizetype index) {
        Toplevel& toplevel = m_toplevels[index];
        wl_resource* handle =
            wl_resource_create(wl_resource_get_client(manager), &zwlr_foreign_toplevel_handle_v1_interface,
                               wl_resource_get_version(manager), 0);
        static const struct zwlr_foreign_toplevel_handle_v1_interface requests { .destroy = destroy };
        // The handle does not record its toplevel, so the destructor removes it from every entry.
        wl_resource_set_implementation(handle, &requests, this, [](wl_resource* gone) {
            auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(gone));
            for (Toplevel& each : self->m_toplevels) {
                each.handles.removeAll(gone);
            }
        });
        toplevel.handles.append(handle);
        zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
        zwlr_foreign_toplevel_handle_v1_send_title(handle, toplevel.title.toUtf8().constData());
        zwlr_foreign_toplevel_handle_v1_send_app_id(handle, toplevel.appId.toUtf8().constData());
        sendState(handle, toplevel.activated);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }
    static void sendState(wl_resource* handle, bool activated) {
        // An empty array means no state at all, which the source reads as not activated.
        wl_array states;
        wl_array_init(&states);
        if (activated) {
            *static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) =
                ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
        zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
        wl_array_release(&states);
    }

    wl_display* m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<wl_resource*> m_managers;
    QList<Toplevel> m_toplevels;
};

// Turns a window into "appId title" for the comparisons, e.g. appId "a" and title "b" give "a b";
// no window gives "none".
QString shown(const std::optional<FocusedWindow>& window) {
    return window ? window->appId + QLatin1Char(' ') + window->title : QStringLiteral("none");
}

} // namespace

class ForeignToplevelFocusedWindowSourceTest : public QObject {
    Q_OBJECT

private slots:
    // The window in front is the activated toplevel, decided once all that came together is
    // applied: a move of the focus that ends one activation before it starts the next is one
    // change, and a focus that goes to no window (an empty workspace) leaves none, as does the
    // window in front closing.
    void followsTheActivatedToplevel() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("wayland-test"));
        FakeCompositor compositor(path);
        const int terminal = compositor.add(QStringLiteral("foot"), QStringLiteral("~/shop"), true);
        const int browser = compositor.add(QStringLiteral("firefox"), QStringLiteral("Docs"), false);
        // Arguments: the socket path as bytes, then the file of the module the source loads.
        ForeignToplevelFocusedWindowSource source(QFile::encodeName(path), QStringLiteral(ORRIS_WAYLAND_MODULE_FILE));
        QStringList seen;
        connect(&source, &FocusedWindowSource::focusedWindowChanged, this,
                [&seen, &source] { seen.append(shown(source.focusedWindow())); });
        source.start();
        // Only the toplevel added as activated shows up, once the replay at bind reaches the
        // source.
        QTRY_COMPARE(seen, QStringList{"foot ~/shop"});
        QCOMPARE(source.state(), State::following);

        compositor.setActivated(terminal, false);
        compositor.setActivated(browser, true);
        compositor.send();
        // Both state changes went out in one flush, and the list grows by one entry, not by a
        // "none" in between.
        QTRY_COMPARE(seen, (QStringList{"foot ~/shop", "firefox Docs"}));

        compositor.setActivated(browser, false);
        compositor.send();
        QTRY_COMPARE(seen, (QStringList{"foot ~/shop", "firefox Docs", "none"}));

        compositor.setActivated(terminal, true);
        compositor.send();
        // Waiting for the fourth entry keeps the activation and the close in separate batches.
        QTRY_COMPARE(seen.size(), 4);
        compositor.close(terminal);
        compositor.send();
        QTRY_COMPARE(seen, (QStringList{"foot ~/shop", "firefox Docs", "none", "foot ~/shop", "none"}));
        QCOMPARE(source.state(), State::following);
    }

    // Without the module, or without a compositor at the display, the source says it is
    // unavailable, and a later start() changes nothing.
    void unavailableWithoutModuleOrCompositor_data() {
        QTest::addColumn<QString>("module");
        // An existing module path with a suffix, so loading fails.
        QTest::newRow("module missing") << QStringLiteral(ORRIS_WAYLAND_MODULE_FILE ".missing");
        // The real module, but the socket path lies in an empty folder, so no compositor answers.
        QTest::newRow("no compositor") << QStringLiteral(ORRIS_WAYLAND_MODULE_FILE);
    }
    void unavailableWithoutModuleOrCompositor() {
        QFETCH(QString, module);
        QTemporaryDir folder;
        ForeignToplevelFocusedWindowSource source(QFile::encodeName(folder.filePath(QStringLiteral("wayland-none"))),
                                                  module);
        QSignalSpy changes(&source, &FocusedWindowSource::stateChanged);
        source.start();
        // start() only sets connecting; the outcome arrives later through the event loop.
        QCOMPARE(source.state(), State::connecting);
        QVERIFY(changes.wait());
        QCOMPARE(source.state(), State::unavailable);
        source.start();
        // The second start() emits no further stateChanged.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(source.focusedWindow(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(ForeignToplevelFocusedWindowSourceTest)
#include "tst_foreigntoplevelfocusedwindowsource.moc"
