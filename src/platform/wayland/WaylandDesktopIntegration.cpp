/*
 * Builds, for each kind of compositor, an ordered list of focused-window source factories and
 * hot-key backends, then runs the sources as a fallback chain that ends in X11. useNextSource
 * retires the source in use into m_failedSources, where it is stopped or left running if it comes
 * back by itself, and makes the next one from the factories. When no factory is left, X11 stands
 * in and its activations are followed. failedSourceChanged brings back the first failed source
 * that follows again and drops everything after it. detectorPlatform hands out closures that read
 * through whichever of the two is current.
 */
#include "platform/wayland/WaylandDesktopIntegration.h"

#include "model/Localization.h"
#include "platform/wayland/ForeignToplevelFocusedWindowSource.h"
#include "platform/wayland/GnomeShellExtension.h"
#include "platform/wayland/GnomeShellFocusedWindowSource.h"
#include "platform/wayland/GnomeShellHotKeyBackend.h"
#include "platform/wayland/KGlobalAccelHotKeyBackend.h"
#include "platform/wayland/KWinFocusedWindowSource.h"
#include "platform/wayland/PortalHotKeyBackend.h"
#include "platform/wayland/SwayEventStream.h"
#include "platform/wayland/SwayFocusedWindowSource.h"
#include "platform/wayland/SwayHotKeyBackend.h"
#include "platform/x11/X11ContextProviders.h"
#include "platform/x11/X11HotKeyBackend.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

WaylandDesktopIntegration::Ways WaylandDesktopIntegration::waysOf(const DesktopSession& session,
                                                                  const AppEnvironment& environment) {
    Ways ways;
    // Gives an empty string both when the environment offers no lookup and when the variable is
    // unset, so the KWin factory always receives a string.
    const auto variable = [&environment](const char* name) {
        return environment.environmentVariable
                   ? environment.environmentVariable(QString::fromLatin1(name)).value_or(QString())
                   : QString();
    };
    switch (session.kind()) {
    case DesktopSession::Kind::sway: {
        // One connection brings both the focus and the key's presses, in the order sway made them.
        const QString socket = session.swaySocket();
        // The stream is shared by the source factory, the hot-key backend and ways.swayEvents, so
        // it exists before any source is made and outlives whichever of them goes first.
        auto stream = std::make_shared<SwayEventStream>(socket);
        // The sway source is tried first; the foreign-toplevel list is only made if sway's source
        // becomes unavailable.
        ways.focusedWindowSources = {
            [stream] { return std::make_unique<SwayFocusedWindowSource>(stream); },
            [] { return std::make_unique<ForeignToplevelFocusedWindowSource>(); },
        };
        ways.hotKeyBackends = {std::make_shared<SwayHotKeyBackend>(socket, stream)};
        ways.swayEvents = stream;
        break;
    }
    case DesktopSession::Kind::kwin: {
        // A script KWin runs for us tells the active window; KDE's shortcut service takes the key.
        const QString runtimeFolder = variable("XDG_RUNTIME_DIR");
        // Both values are computed once here and copied into the factory, so a later source made
        // from it sees the same folder and plugin name.
        const QString pluginName = KWinFocusedWindowSource::pluginNameFor(environment.homePath);
        ways.focusedWindowSources.append([runtimeFolder, pluginName]() -> std::unique_ptr<FocusedWindowSource> {
            return std::make_unique<KWinFocusedWindowSource>(QDBusConnection::sessionBus(), runtimeFolder, pluginName);
        });
        ways.hotKeyBackends.append(std::make_shared<KGlobalAccelHotKeyBackend>(QDBusConnection::sessionBus()));
        break;
    }
    case DesktopSession::Kind::gnomeShell: {
        // Both through the extension the project ships; they share one view of its state.
        auto extension = std::make_shared<GnomeShellExtension>(QDBusConnection::sessionBus());
        ways.focusedWindowSources.append(
            [extension] { return std::make_unique<GnomeShellFocusedWindowSource>(extension); });
        ways.hotKeyBackends.append(std::make_shared<GnomeShellHotKeyBackend>(extension));
        break;
    }
    case DesktopSession::Kind::otherWayland:
        // wlroots compositors other than sway tell the window in front; none offers apps a key.
        ways.focusedWindowSources = {[] { return std::make_unique<ForeignToplevelFocusedWindowSource>(); }};
        break;
    // An X11 session gets no ways and returns before the portal backend is added, so its hot-key
    // chain holds only the X11 backend added by the constructor.
    case DesktopSession::Kind::x11:
        return ways;
    }
    // Where the desktop serves the GlobalShortcuts portal to this app: after the compositor's own
    // way, before X11's grab (which is heard over X windows alone).
    // It registers the app by its desktop entry's id, on a connection of its own.
    static int connections = 0;
    // The counter gives each call a distinct connection name, for example a suffix of 1 for the
    // first call and 2 for the second, so two integrations never share one named connection; the
    // connection itself is opened only when the backend calls the lambda.
    const QString connectionName = QStringLiteral("orris-hollows-global-shortcuts-%1").arg(++connections);
    // Appended after the compositor's own backends; the constructor then appends X11's, giving the
    // order compositor, portal, X11.
    ways.hotKeyBackends.append(std::make_shared<PortalHotKeyBackend>(
        [connectionName] { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName); },
        QGuiApplication::desktopFileName()));
    return ways;
}

std::unique_ptr<WaylandDesktopIntegration> WaylandDesktopIntegration::forSession(const DesktopSession& session,
                                                                                 const AppEnvironment& environment,
                                                                                 QObject* parent) {
    // One desktop-entry index is shared by the X11 providers and by every WaylandContextProviders
    // made later in adopt.
    auto desktopEntries = DesktopEntryIndexLoader::start(environment);
    auto x11 =
        std::make_unique<X11ContextProviders>(X11ContextProviders::applicationDisplayName(environment), desktopEntries);
    // x11Context is taken from the X11 providers before they are moved.
    auto integration = std::make_unique<WaylandDesktopIntegration>(waysOf(session, environment), desktopEntries,
                                                                   x11->detectorPlatform(),
                                                                   std::make_shared<X11HotKeyBackend>(), parent);
    // Ownership moves into the integration, so the X11 providers live as long as the object that
    // uses their platform.
    integration->m_x11 = std::move(x11);
    return integration;
}

WaylandDesktopIntegration::WaylandDesktopIntegration(Ways ways, std::shared_ptr<DesktopEntryIndexLoader> desktopEntries,
                                                     ContextDetector::Platform x11Context,
                                                     std::shared_ptr<HotKeyBackend> x11HotKeys, QObject* parent)
    : QObject(parent), m_factories(std::move(ways.focusedWindowSources)), m_desktopEntries(std::move(desktopEntries)),
      m_x11Context(std::move(x11Context)), m_swayEvents(std::move(ways.swayEvents)) {
    // Order kept in the chain: the compositor's backends, then the portal, then X11 if one was
    // given; a null x11HotKeys is simply left out.
    QList<std::shared_ptr<HotKeyBackend>> backends = std::move(ways.hotKeyBackends);
    if (x11HotKeys) {
        backends.append(std::move(x11HotKeys));
    }
    m_hotKeys = std::make_shared<HotKeyBackendChain>(std::move(backends));
}

WaylandDesktopIntegration::~WaylandDesktopIntegration() {
    // Stopping first detaches every source that is still running before the X11 activation
    // registration is undone.
    stop();
    if (m_x11Registration) {
        m_x11Registration();
    }
}

void WaylandDesktopIntegration::start() {
    // A second call does nothing, so factories are never consumed twice.
    if (m_started) {
        return;
    }
    m_started = true;
    // m_nextFactory is still 0 here, so the chain starts at the best way.
    useNextSource();
}

void WaylandDesktopIntegration::stop() {
    // Only the source in use and failed sources that come back are running; the other failed ones
    // were already stopped in useNextSource.
    if (m_source) {
        m_source->disconnect(this);
        m_source->stop();
    }
    for (FailedSource& failed : m_failedSources) {
        // Those that come back were left started.
        if (failed.source->comesBack()) {
            failed.source->disconnect(this);
            failed.source->stop();
        }
    }
}

void WaylandDesktopIntegration::useNextSource() {
    // Disconnecting first keeps a queued stateChanged of the retiring source from reaching
    // sourceStateChanged. The providers are reset before the source is moved away, the same order
    // failedSourceChanged keeps.
    if (m_source) {
        m_source->disconnect(this);
        m_providers.reset();
        if (m_source->comesBack()) {
            // Left started: it tells when the user has added what was missing.
            connect(m_source.get(), &FocusedWindowSource::stateChanged, this,
                    &WaylandDesktopIntegration::failedSourceChanged, Qt::QueuedConnection);
        } else {
            m_source->stop();
        }
        // The factory index is kept so failedSourceChanged can rewind m_nextFactory when this
        // source returns.
        m_failedSources.push_back({m_sourceFactory, std::move(m_source)});
    }
    // A factory may return null, and the loop then moves on. Example: with factories [sway,
    // foreign-toplevel], once sway's source fails m_nextFactory is 1, so the foreign-toplevel list
    // is made and m_sourceFactory becomes 1.
    while (m_nextFactory < m_factories.size() && !m_source) {
        m_sourceFactory = m_nextFactory;
        m_source = m_factories.at(m_nextFactory++)();
    }
    if (m_source) {
        // adopt takes the source back into m_source and builds the providers and connections over
        // it.
        adopt(std::move(m_source), m_sourceFactory);
        m_source->start();
        // A source that is already unavailable after start() may never emit stateChanged, so a
        // check is queued and runs after this call returns.
        if (m_source->state() == FocusedWindowSource::State::unavailable) {
            QMetaObject::invokeMethod(this, &WaylandDesktopIntegration::sourceStateChanged, Qt::QueuedConnection);
        }
    } else {
        // Every factory is used up: X11 stands in, and its activations are followed if the
        // detector has registered.
        followX11Activations();
    }
    emit activeSourceChanged();
    // Tells the detector to read the context again, now through the new source or through X11.
    notifyActivation();
}

void WaylandDesktopIntegration::adopt(std::unique_ptr<FocusedWindowSource> source, qsizetype factory) {
    m_source = std::move(source);
    m_sourceFactory = factory;
    // Providers are always reset before their source is moved out or destroyed, in useNextSource
    // and in failedSourceChanged alike.
    m_providers = std::make_unique<WaylandContextProviders>(*m_source, m_desktopEntries);
    connect(m_providers.get(), &WaylandContextProviders::usersWindowChanged, this,
            &WaylandDesktopIntegration::notifyActivation);
    // Queued: a source that gives up inside start() must not be replaced under its own feet.
    connect(m_source.get(), &FocusedWindowSource::stateChanged, this, &WaylandDesktopIntegration::sourceStateChanged,
            Qt::QueuedConnection);
}

// Example: failed [A (factory 0), B (factory 1)], both coming back, while C (factory 2) is in use.
// If A follows, B and C are stopped, the list empties, m_nextFactory becomes 1 and A is in use. If
// only B follows, A stays failed, C is stopped, m_nextFactory becomes 2 and B is in use.
void WaylandDesktopIntegration::failedSourceChanged() {
    // Every failed source comes before the one in use; the first that follows again wins.
    const auto returning = std::find_if(m_failedSources.begin(), m_failedSources.end(), [](const FailedSource& failed) {
        return failed.source->state() == FocusedWindowSource::State::following;
    });
    if (returning == m_failedSources.end()) {
        return;
    }
    FailedSource back = std::move(*returning);
    // Drops its link to failedSourceChanged; adopt links it to sourceStateChanged instead.
    back.source->disconnect(this);
    // What stood in for it (and the failed ones after it) is made again when its turn comes.
    for (auto later = std::next(returning); later != m_failedSources.end(); ++later) {
        if (later->source->comesBack()) {
            later->source->disconnect(this);
            later->source->stop();
        }
    }
    m_failedSources.erase(returning, m_failedSources.end());
    if (m_source) {
        m_source->disconnect(this);
        m_source->stop();
        m_providers.reset();
        m_source.reset();
    }
    // A compositor source is in use again, so X11's activation callback is withdrawn.
    if (m_x11Registration) {
        m_x11Registration();
        m_x11Registration = nullptr;
    }
    m_nextFactory = back.factory + 1;
    adopt(std::move(back.source), back.factory);
    emit activeSourceChanged();
    notifyActivation();
}

void WaylandDesktopIntegration::sourceStateChanged() {
    // The call is queued, so the source may have changed or recovered by the time it runs; it acts
    // only if the current source is still unavailable.
    if (m_source && m_source->state() == FocusedWindowSource::State::unavailable) {
        useNextSource();
    }
}

void WaylandDesktopIntegration::notifyActivation() {
    if (m_onActivated) {
        m_onActivated();
    }
}

void WaylandDesktopIntegration::followX11Activations() {
    // Registers at most once, and only when the detector has given a callback and X11 offers an
    // activation source.
    if (m_onActivated && !m_x11Registration && m_x11Context.activationSource) {
        m_x11Registration = m_x11Context.activationSource([this] { notifyActivation(); });
    }
}

std::optional<QString> WaylandDesktopIntegration::missingPiece() const {
    // Gives nothing before start() and while a compositor source is in use.
    if (!x11StandsIn()) {
        return std::nullopt;
    }
    // Failed sources are in the order they were tried, so the first one that names a missing piece
    // is the one reported.
    for (const FailedSource& failed : m_failedSources) {
        const QString piece = failed.source->missingPiece();
        if (!piece.isEmpty()) {
            return piece;
        }
    }
    return L10n::string(L10N("context.missing.x11.only"), std::nullopt);
}

ContextDetector::Platform WaylandDesktopIntegration::detectorPlatform() {
    // The closures may outlive this object; through the QPointer they return empty values once it
    // is deleted.
    QPointer<WaylandDesktopIntegration> self(this);
    ContextDetector::Platform platform;
    platform.frontmostApplicationProvider = [self]() -> ContextDetector::FrontmostApplication {
        if (!self) {
            return {};
        }
        // The providers exist exactly while a compositor source is in use; otherwise X11's readers
        // answer, or an empty result if X11 has none.
        if (self->m_providers) {
            return self->m_providers->frontmostApplication();
        }
        return self->m_x11Context.frontmostApplicationProvider ? self->m_x11Context.frontmostApplicationProvider()
                                                               : ContextDetector::FrontmostApplication{};
    };
    platform.windowTitleReader = [self]() -> ContextDetector::WindowTitleRead {
        if (!self) {
            return {};
        }
        if (self->m_providers) {
            return self->m_providers->frontWindowTitle();
        }
        return self->m_x11Context.windowTitleReader ? self->m_x11Context.windowTitleReader()
                                                    : ContextDetector::WindowTitleRead{};
    };
    platform.activationSource =
        [self](std::function<void()> onActivated) -> ContextDetector::ActivationObserverRegistration {
        if (!self) {
            return [] {};
        }
        // Replaces any earlier callback, so only the latest registration is notified.
        self->m_onActivated = std::move(onActivated);
        // If a compositor source is in use, the X11 registration is made later, when useNextSource
        // runs out of factories.
        if (self->x11StandsIn()) {
            self->followX11Activations();
        }
        // Undoing the registration clears the callback and withdraws any X11 registration.
        return [self] {
            if (!self) {
                return;
            }
            self->m_onActivated = nullptr;
            if (self->m_x11Registration) {
                self->m_x11Registration();
                self->m_x11Registration = nullptr;
            }
        };
    };
    platform.missingPieceProvider = [self]() -> std::optional<QString> {
        return self ? self->missingPiece() : std::nullopt;
    };
    return platform;
}
