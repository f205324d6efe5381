#include "platform/x11/X11ContextProviders.h"

#include "platform/ContextDetectorPlatform.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

X11ContextProviders::X11ContextProviders(const AppEnvironment& environment, const QByteArray& displayName,
                                         QObject* parent)
    : X11ContextProviders(displayName, nullptr, parent) {
    // Without a display there is no window to name: no reason to read every desktop entry.
    if (m_monitor) {
        m_desktopEntries = DesktopEntryIndexLoader::start(environment);
        connect(m_desktopEntries.get(), &DesktopEntryIndexLoader::indexed, this,
                &X11ContextProviders::desktopEntriesIndexed);
    }
}

X11ContextProviders::X11ContextProviders(const QByteArray& displayName,
                                         std::shared_ptr<DesktopEntryIndexLoader> desktopEntries, QObject* parent)
    : QObject(parent), m_monitor(X11ActiveWindowMonitor::connectToDisplay(displayName)),
      m_desktopEntries(std::move(desktopEntries)) {
    if (m_desktopEntries) {
        connect(m_desktopEntries.get(), &DesktopEntryIndexLoader::indexed, this,
                &X11ContextProviders::desktopEntriesIndexed);
    }
}

X11ContextProviders::~X11ContextProviders() = default;

QByteArray X11ContextProviders::applicationDisplayName(const AppEnvironment& environment) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return {};
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return {};
    }
    const auto display =
        environment.environmentVariable ? environment.environmentVariable(QStringLiteral("DISPLAY")) : std::nullopt;
    return display ? display->toLocal8Bit() : QByteArray();
}

ApplicationIdentity X11ContextProviders::identityOf(const X11WindowFacts& facts,
                                                    const DesktopEntryIndex* desktopEntries) {
    WindowApplicationFacts application;
    application.wmClassInstance = facts.instance;
    application.wmClassClass = facts.windowClass;
    application.executableName = facts.executableName;
    std::optional<DesktopEntryIndex::Entry> entry;
    if (desktopEntries) {
        entry = facts.sandboxAppId ? desktopEntries->byId(*facts.sandboxAppId) : std::nullopt;
        if (!entry) {
            entry = desktopEntries->forWindowClass(facts.instance, facts.windowClass);
        }
    }
    if (entry) {
        application.desktopEntryId = entry->id;
        application.desktopEntryName = entry->name;
    } else if (facts.sandboxAppId) {
        // A sandboxed app's id is its desktop entry's id, whether or not the index has it yet.
        application.desktopEntryId = *facts.sandboxAppId;
    }
    return ApplicationIdentity::fromWindow(application);
}

ContextDetector::FrontmostApplication X11ContextProviders::frontmostApplication() {
    const auto facts = m_monitor ? m_monitor->frontmostWindow() : std::nullopt;
    m_titleOfLastRead = facts ? std::optional(facts->title) : std::nullopt;
    m_lastReadAt = std::chrono::steady_clock::now();
    if (!facts) {
        return {};
    }
    const ApplicationIdentity identity = identityOf(*facts, m_desktopEntries ? m_desktopEntries->index() : nullptr);
    return {identity.appName, identity.bundleIdentifier};
}

ContextDetector::WindowTitleRead X11ContextProviders::frontWindowTitle() {
    // X11 titles are open to every client: no permission to ask for, no error to report.
    // A detection reads the application and then, at once, its title: the window just read
    // answers both, which saves two round trips to the server.
    if (m_titleOfLastRead && std::chrono::steady_clock::now() - m_lastReadAt < titleReuseWindow) {
        const QString title = *m_titleOfLastRead;
        m_titleOfLastRead.reset();
        return {title, false, std::nullopt};
    }
    const auto facts = m_monitor ? m_monitor->frontmostWindow() : std::nullopt;
    return {facts ? facts->title : QString(), false, std::nullopt};
}

ContextDetector::ActivationObserverRegistration
X11ContextProviders::observeActivations(std::function<void()> onActivated) {
    if (!m_monitor) {
        return [] {};
    }
    // A new title of the user's window is a new context as much as another application is.
    const QMetaObject::Connection activation =
        connect(m_monitor.get(), &X11ActiveWindowMonitor::activeApplicationChanged, this, onActivated);
    const QMetaObject::Connection retitling =
        connect(m_monitor.get(), &X11ActiveWindowMonitor::frontWindowTitleChanged, this, std::move(onActivated));
    return [activation, retitling] {
        QObject::disconnect(activation);
        QObject::disconnect(retitling);
    };
}

ContextDetector::Platform X11ContextProviders::detectorPlatform() {
    return contextDetectorPlatform(this);
}
