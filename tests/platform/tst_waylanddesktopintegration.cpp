#include "platform/wayland/WaylandDesktopIntegration.h"

#include "AwaitRegistration.h"
#include "FakeFocusedWindowSource.h"
#include "platform/wayland/KGlobalAccelHotKeyBackend.h"
#include "platform/wayland/KWinFocusedWindowSource.h"
#include "platform/wayland/PortalHotKeyBackend.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A hot-key backend played by the test.
class FakeBackend final : public HotKeyBackend {
public:
    explicit FakeBackend(QString name, bool available = true) : name(std::move(name)), available(available) {}
    bool isAvailable() const override { return available; }
    qint32 installEventHandler(PressHandler pressHandler) override {
        handler = std::move(pressHandler);
        return installStatus;
    }
    void removeEventHandler() override { handler = nullptr; }
    // Answers in a later turn; while `holds`, only at answer().
    void registerHotKey(const PromptKeyboardShortcut&, EventHotKeyID id, RegisterCompletion done) override {
        calls.append(QStringLiteral("register"));
        std::optional<HotKeyRef> ref;
        if (status == 0) {
            ref = nextRef++;
            lastID = id;
        }
        if (holds) {
            held = [done = std::move(done), answer = status, ref] { done(answer, ref); };
            return;
        }
        answerLater(std::move(done), status, ref);
    }
    void answer() { std::exchange(held, nullptr)(); }
    qint32 unregisterHotKey(HotKeyRef ref) override {
        calls.append(QStringLiteral("unregister %1").arg(ref));
        return 0;
    }
    HotKeyReach reach() const override { return ownReach; }
    void press() const {
        if (handler) {
            handler(lastID);
        }
    }

    QString name;
    bool available;
    qint32 installStatus = 0;
    qint32 status = 0;
    HotKeyReach ownReach = HotKeyReach::everyWindow;
    PressHandler handler;
    EventHotKeyID lastID;
    QStringList calls;
    HotKeyRef nextRef = 50;
    bool holds = false;
    std::function<void()> held;
};

using Answer = std::pair<qint32, std::optional<HotKeyRef>>;
// The chain's answer to a registration of the default key under the id, once it came.
Answer registered(HotKeyBackend& chain, EventHotKeyID id) {
    std::optional<HotKeyRef> ref;
    const qint32 status = awaitRegistration(chain, PromptKeyboardShortcut::defaultTogglePanel(), id, &ref);
    return {status, ref};
}

// What the X11 providers report under Xwayland, played by the test.
struct FakeX11 {
    QString app = QStringLiteral("Terminal");
    QString title = QStringLiteral("xterm title");
    std::function<void()> onActivated;
    int registrations = 0;
    int removals = 0;

    ContextDetector::Platform platform() {
        ContextDetector::Platform p;
        p.frontmostApplicationProvider = [this] { return ContextDetector::FrontmostApplication{app, std::nullopt}; };
        p.windowTitleReader = [this] { return ContextDetector::WindowTitleRead{title, false, std::nullopt}; };
        p.activationSource = [this](std::function<void()> callback) {
            ++registrations;
            onActivated = std::move(callback);
            return [this] {
                ++removals;
                onActivated = nullptr;
            };
        };
        return p;
    }
};

} // namespace

class WaylandDesktopIntegrationTest : public QObject {
    Q_OBJECT

private slots:
    // Sources are tried in order: one missing at start gives way at once, one that goes away
    // later too, and after the last X11 stands in, with the first missing piece a source named.
    // The detector's platform follows each switch, and every switch is an activation.
    void sourcesFallBackInOrderThenX11() {
        FakeX11 x11;
        QList<FakeFocusedWindowSource*> made;
        WaylandDesktopIntegration::Ways ways;
        const auto factory = [&made](FocusedWindowSource::State state, const QString& missing) {
            return [&made, state, missing]() -> std::unique_ptr<FocusedWindowSource> {
                auto source = std::make_unique<FakeFocusedWindowSource>(state, missing);
                made.append(source.get());
                return source;
            };
        };
        ways.focusedWindowSources = {
            factory(FocusedWindowSource::State::unavailable, QString()),
            factory(FocusedWindowSource::State::following, QStringLiteral("Enable the extension, then log in again.")),
            factory(FocusedWindowSource::State::unavailable, QStringLiteral("Never shown: a later source's piece.")),
        };
        WaylandDesktopIntegration integration(ways, nullptr, x11.platform(), nullptr);
        ContextDetector::Platform platform = integration.detectorPlatform();
        int activations = 0;
        const auto registration = platform.activationSource([&activations] { ++activations; });
        QCOMPARE(made.size(), 0);

        integration.start();
        QTRY_COMPARE(made.size(), 2);
        QCOMPARE(made.at(0)->stops, 1);
        QCOMPARE(integration.activeSource(), made.at(1));
        QCOMPARE(platform.missingPieceProvider(), std::nullopt);
        made.at(1)->focus(FocusedWindow{QStringLiteral("foot"), QStringLiteral("~/shop"), 7, QString()});
        QCOMPARE(platform.frontmostApplicationProvider().name, QStringLiteral("Terminal"));
        QCOMPARE(platform.windowTitleReader().title, QStringLiteral("~/shop"));
        const int beforeLoss = activations;

        // The second one goes away: the third never works, and X11 stands in.
        made.at(1)->setState(FocusedWindowSource::State::unavailable);
        QTRY_VERIFY(integration.x11StandsIn());
        QCOMPARE(made.size(), 3);
        QCOMPARE(made.at(1)->stops, 1);
        QCOMPARE(made.at(2)->stops, 1);
        QVERIFY(activations > beforeLoss);
        QCOMPARE(platform.windowTitleReader().title, QStringLiteral("xterm title"));
        QCOMPARE(platform.missingPieceProvider(),
                 std::optional(QStringLiteral("Enable the extension, then log in again.")));
        QCOMPARE(x11.registrations, 1);
        const int beforeX11 = activations;
        x11.onActivated();
        QCOMPARE(activations, beforeX11 + 1);

        registration();
        QCOMPARE(x11.removals, 1);
    }

    // A source that comes back by itself (an extension the user turns on later) stays started when
    // it fails and takes over again when it follows, from X11 and from a later source alike; the
    // later one is made again when its turn comes. At quit it is stopped too.
    void aSourceThatComesBackTakesOverAgain() {
        FakeX11 x11;
        QList<FakeFocusedWindowSource*> made;
        WaylandDesktopIntegration::Ways ways;
        ways.focusedWindowSources = {
            [&made]() -> std::unique_ptr<FocusedWindowSource> {
                auto source = std::make_unique<FakeFocusedWindowSource>(FocusedWindowSource::State::unavailable,
                                                                        QStringLiteral("Turn the extension on."));
                source->returns = true;
                made.append(source.get());
                return source;
            },
            [&made]() -> std::unique_ptr<FocusedWindowSource> {
                auto source = std::make_unique<FakeFocusedWindowSource>(FocusedWindowSource::State::unavailable);
                made.append(source.get());
                return source;
            },
        };
        WaylandDesktopIntegration integration(ways, nullptr, x11.platform(), nullptr);
        ContextDetector::Platform platform = integration.detectorPlatform();
        int activations = 0;
        platform.activationSource([&activations] { ++activations; });
        integration.start();
        QTRY_VERIFY(integration.x11StandsIn());
        QCOMPARE(made.size(), 2);
        FakeFocusedWindowSource* returning = made.at(0);
        QCOMPARE(returning->stops, 0);
        QCOMPARE(made.at(1)->stops, 1);
        QCOMPARE(platform.missingPieceProvider(), std::optional(QStringLiteral("Turn the extension on.")));
        QCOMPARE(x11.registrations, 1);

        // Turned on: it follows, and X11 steps back.
        returning->focus(FocusedWindow{QStringLiteral("foot"), QStringLiteral("~/shop"), 7, QString()});
        const int before = activations;
        returning->setState(FocusedWindowSource::State::following);
        QTRY_COMPARE(integration.activeSource(), returning);
        QVERIFY(!integration.x11StandsIn());
        QCOMPARE(x11.removals, 1);
        QVERIFY(activations > before);
        QCOMPARE(platform.windowTitleReader().title, QStringLiteral("~/shop"));
        QCOMPARE(platform.missingPieceProvider(), std::nullopt);

        // Off again: the next source gets a new turn (a new one), then X11; and on again.
        returning->setState(FocusedWindowSource::State::unavailable);
        QTRY_VERIFY(integration.x11StandsIn());
        QCOMPARE(made.size(), 3);
        QCOMPARE(returning->stops, 0);
        returning->setState(FocusedWindowSource::State::following);
        QTRY_COMPARE(integration.activeSource(), returning);

        integration.stop();
        QCOMPARE(returning->stops, 1);
    }

    // With nothing of the compositor's, X11 stands in from the start and the details say that only
    // X11 windows are seen.
    void withoutSourcesX11StandsInAndSaysWhy() {
        FakeX11 x11;
        WaylandDesktopIntegration integration({}, nullptr, x11.platform(), nullptr);
        ContextDetector::Platform platform = integration.detectorPlatform();
        platform.activationSource([] {});
        integration.start();
        QVERIFY(integration.x11StandsIn());
        QCOMPARE(x11.registrations, 1);
        const std::optional<QString> piece = platform.missingPieceProvider();
        QVERIFY(piece && piece->contains(QStringLiteral("X11")));
        QCOMPARE(platform.frontmostApplicationProvider().name, QStringLiteral("Terminal"));
    }

    // The compositor's hot-key backends come first and X11's last: the first available one that
    // does not say "unavailable" takes the key; its answer, "taken" included, is the answer; its
    // reach is the chain's; presses of any come back through the one handler; the registration
    // goes back to the backend that made it.
    void hotKeysGoToTheFirstBackendThatCan() {
        auto missing = std::make_shared<FakeBackend>(QStringLiteral("missing"), false);
        auto refusing = std::make_shared<FakeBackend>(QStringLiteral("refusing"));
        refusing->status = HotKeyBackend::unavailableStatus;
        auto compositor = std::make_shared<FakeBackend>(QStringLiteral("compositor"));
        auto x11 = std::make_shared<FakeBackend>(QStringLiteral("x11"));
        x11->ownReach = HotKeyReach::x11WindowsOnly;
        WaylandDesktopIntegration integration({{}, {missing, refusing, compositor}}, nullptr, {}, x11);
        std::shared_ptr<HotKeyBackendChain> chain = integration.hotKeyBackend();
        QCOMPARE(chain->backends().size(), 4);
        QVERIFY(chain->backends().last() == x11);

        QList<EventHotKeyID> presses;
        QCOMPARE(chain->installEventHandler([&presses](const EventHotKeyID& id) { presses.append(id); }), 0);
        auto [status, ref] = registered(*chain, {1, 7});
        QCOMPARE(status, 0);
        QVERIFY(ref);
        QCOMPARE(missing->calls, QStringList());
        QCOMPARE(refusing->calls, QStringList{QStringLiteral("register")});
        QCOMPARE(compositor->calls, QStringList{QStringLiteral("register")});
        QCOMPARE(x11->calls, QStringList());
        QCOMPARE(chain->reach(), HotKeyReach::everyWindow);
        compositor->press();
        QCOMPARE(presses, (QList<EventHotKeyID>{{1, 7}}));
        QCOMPARE(chain->unregisterHotKey(*ref), 0);
        QCOMPARE(compositor->calls.last(), QStringLiteral("unregister 50"));
        QCOMPARE(chain->unregisterHotKey(*ref), HotKeyBackend::unknownReferenceStatus);

        // Taken in the compositor: taken, not grabbed over X11 instead.
        compositor->status = HotKeyBackend::takenStatus;
        QCOMPARE(registered(*chain, {1, 8}), (Answer{HotKeyBackend::takenStatus, std::nullopt}));
        QCOMPARE(x11->calls, QStringList());

        // The compositor's way gone: X11 takes it, heard over X11 windows only.
        compositor->available = false;
        QCOMPARE(registered(*chain, {1, 9}).first, 0);
        QCOMPARE(x11->calls, QStringList{QStringLiteral("register")});
        QCOMPARE(chain->reach(), HotKeyReach::x11WindowsOnly);
        x11->press();
        QCOMPARE(presses.last(), (EventHotKeyID{1, 9}));

        // A backend whose handler could not be installed never takes a key.
        x11->installStatus = HotKeyBackend::unavailableStatus;
        QCOMPARE(chain->installEventHandler([](const EventHotKeyID&) {}), 0);
        QCOMPARE(registered(*chain, {1, 10}), (Answer{HotKeyBackend::unavailableStatus, std::nullopt}));
    }

    // The next backend is asked only once the one before has answered "unavailable"; an answer
    // that comes after the chain is gone reaches nobody.
    void theChainWaitsForEachBackendsAnswer() {
        auto slow = std::make_shared<FakeBackend>(QStringLiteral("slow"));
        slow->status = HotKeyBackend::unavailableStatus;
        slow->holds = true;
        auto next = std::make_shared<FakeBackend>(QStringLiteral("next"));
        auto chain = std::make_shared<HotKeyBackendChain>(QList<std::shared_ptr<HotKeyBackend>>{slow, next});
        QCOMPARE(chain->installEventHandler([](const EventHotKeyID&) {}), 0);
        std::optional<Answer> answer;
        chain->registerHotKey(PromptKeyboardShortcut::defaultTogglePanel(), {1, 1},
                              [&answer](qint32 status, std::optional<HotKeyRef> ref) {
                                  answer = Answer{status, ref};
                              });
        QCoreApplication::processEvents();
        QCOMPARE(next->calls, QStringList());
        QVERIFY(!answer);
        slow->answer();
        QCOMPARE(next->calls, QStringList{QStringLiteral("register")});
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->first, 0);

        answer.reset();
        chain->registerHotKey(PromptKeyboardShortcut::defaultTogglePanel(), {1, 2},
                              [&answer](qint32 status, std::optional<HotKeyRef> ref) {
                                  answer = Answer{status, ref};
                              });
        chain.reset();
        slow->answer();
        QCoreApplication::processEvents();
        QVERIFY(!answer);
        QCOMPARE(next->calls.size(), 1);
    }

    // KWin: the source of the KWin script, then KDE's shortcut service, then the portal; the portal
    // closes every Wayland session's own ways; an X11 session gets none.
    void kwinOffersItsScriptAndShortcutServiceBeforeThePortal() {
        AppEnvironment environment;
        environment.homePath = QStringLiteral("/home/someone");
        environment.environmentVariable = [](const QString& name) -> std::optional<QString> {
            return name == QLatin1String("XDG_RUNTIME_DIR") ? std::optional<QString>(QStringLiteral("/run/user/1000"))
                                                            : std::nullopt;
        };
        const auto desktop = [](const QString& currentDesktop) {
            DesktopSession::Evidence evidence;
            evidence.waylandSession = true;
            evidence.currentDesktops = {currentDesktop};
            return DesktopSession::decide(evidence);
        };
        const auto kwin = WaylandDesktopIntegration::waysOf(desktop(QStringLiteral("KDE")), environment);
        QCOMPARE(kwin.focusedWindowSources.size(), 1);
        const std::unique_ptr<FocusedWindowSource> source = kwin.focusedWindowSources.constFirst()();
        QVERIFY(dynamic_cast<KWinFocusedWindowSource*>(source.get()) != nullptr);
        QCOMPARE(kwin.hotKeyBackends.size(), 2);
        QVERIFY(dynamic_cast<KGlobalAccelHotKeyBackend*>(kwin.hotKeyBackends.at(0).get()) != nullptr);
        QVERIFY(dynamic_cast<PortalHotKeyBackend*>(kwin.hotKeyBackends.at(1).get()) != nullptr);

        const auto other = WaylandDesktopIntegration::waysOf(desktop(QStringLiteral("labwc")), environment);
        QVERIFY(!other.hotKeyBackends.isEmpty());
        QVERIFY(dynamic_cast<PortalHotKeyBackend*>(other.hotKeyBackends.constLast().get()) != nullptr);
        const auto none = WaylandDesktopIntegration::waysOf(DesktopSession(), environment);
        QVERIFY(none.focusedWindowSources.isEmpty() && none.hotKeyBackends.isEmpty());
    }
};

QTEST_GUILESS_MAIN(WaylandDesktopIntegrationTest)
#include "tst_waylanddesktopintegration.moc"
