#pragma once

#include "context/ContextDetector.h"
#include "model/environment/AppEnvironment.h"
#include "platform/DesktopEntryIndexLoader.h"
#include "platform/DesktopSession.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyBackendChain.h"
#include "platform/wayland/FocusedWindowSource.h"
#include "platform/wayland/WaylandContextProviders.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SwayEventStream;
class X11ContextProviders;

// What a Wayland session offers for knowing the window in front and for a global key, chosen at
// start-up from the compositor: its own ways first, in the order to try them, then X11's
// (Xwayland shows X windows; a native window in front reads as no application, and a key
// grabbed there is heard only over X windows).
//
// The focused-window sources are tried one at a time: when the one in use becomes unavailable
// (missing at start, or gone later) the next one takes over, and after the last, X11. A source
// that comes back by itself (FocusedWindowSource::comesBack) is left started when it fails, and
// takes over again, from whatever stands in for it, as soon as it follows again. While X11
// stands in, the detector is told what is missing (the source's own words, else that this
// desktop tells apps about X11 windows only), so the panel's details say why native windows are
// not seen instead of showing a stale or empty context without a reason.
//
// The hot-key backends form one chain, X11 last (see HotKeyBackendChain).
class WaylandDesktopIntegration : public QObject {
    Q_OBJECT
public:
    using SourceFactory = std::function<std::unique_ptr<FocusedWindowSource>()>;

    // One compositor's own ways, best first. Sources are made only when their turn comes.
    struct Ways {
        QList<SourceFactory> focusedWindowSources;
        QList<std::shared_ptr<HotKeyBackend>> hotKeyBackends;
        // sway's events, shared by its focused-window source and hot-key backend; null elsewhere.
        std::shared_ptr<SwayEventStream> swayEvents;
    };

    // The ways each compositor offers (X11's not included).
    static Ways waysOf(const DesktopSession& session, const AppEnvironment& environment);

    // The running application's integration for the session: the compositor's ways, then X11
    // context providers on the application's display and X11 key grabs.
    static std::unique_ptr<WaylandDesktopIntegration>
    forSession(const DesktopSession& session, const AppEnvironment& environment, QObject* parent = nullptr);

    // x11Context stands in after the last source; x11HotKeys (may be null) ends the chain.
    WaylandDesktopIntegration(Ways ways, std::shared_ptr<DesktopEntryIndexLoader> desktopEntries,
                              ContextDetector::Platform x11Context, std::shared_ptr<HotKeyBackend> x11HotKeys,
                              QObject* parent = nullptr);
    ~WaylandDesktopIntegration() override;

    // Starts the first source. Call before the detector starts.
    void start();
    // Stops the source in use, taking back what it set up in the compositor (at quit).
    void stop();

    // The detector's platform: the source in use, else X11's; safe after this object is gone.
    ContextDetector::Platform detectorPlatform();
    // Every hot-key backend of the session in one chain, X11 last.
    std::shared_ptr<HotKeyBackendChain> hotKeyBackend() const { return m_hotKeys; }
    // sway's event stream, for others that follow sway too; null on other compositors.
    std::shared_ptr<SwayEventStream> swayEvents() const { return m_swayEvents; }

    // Null once X11 stands in (or before start()).
    FocusedWindowSource* activeSource() const { return m_source.get(); }
    WaylandContextProviders* activeProviders() const { return m_providers.get(); }
    bool x11StandsIn() const { return m_started && !m_source; }
    // What is missing while X11 stands in; none while a source of the compositor's is in use.
    std::optional<QString> missingPiece() const;
    // The X11 providers behind forSession() (the window the user left, for handing focus back).
    X11ContextProviders* x11ContextProviders() const { return m_x11.get(); }

signals:
    // Another source took over, or X11 stood in.
    void activeSourceChanged();

private:
    struct FailedSource {
        qsizetype factory = 0;
        std::unique_ptr<FocusedWindowSource> source;
    };

    void useNextSource();
    void adopt(std::unique_ptr<FocusedWindowSource> source, qsizetype factory);
    void sourceStateChanged();
    void failedSourceChanged();
    void notifyActivation();
    void followX11Activations();

    QList<SourceFactory> m_factories;
    qsizetype m_nextFactory = 0;
    std::shared_ptr<DesktopEntryIndexLoader> m_desktopEntries;
    ContextDetector::Platform m_x11Context;
    std::shared_ptr<HotKeyBackendChain> m_hotKeys;
    std::shared_ptr<SwayEventStream> m_swayEvents;
    std::unique_ptr<X11ContextProviders> m_x11;

    std::unique_ptr<FocusedWindowSource> m_source;
    qsizetype m_sourceFactory = 0;
    std::unique_ptr<WaylandContextProviders> m_providers;
    // Sources that became unavailable, in their order, kept for their missingPiece() in the
    // current language: stopped, or still started where they come back by themselves.
    std::vector<FailedSource> m_failedSources;
    bool m_started = false;

    std::function<void()> m_onActivated;
    ContextDetector::ActivationObserverRegistration m_x11Registration;
};
