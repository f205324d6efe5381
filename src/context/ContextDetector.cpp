#include "context/ContextDetector.h"

#include "config/BackgroundWork.h"
#include "context/IDEWorkspaceDetector.h"
#include "model/FilePaths.h"
#include "model/TerminalContextDetector.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

// The cancellation flag of one detection in flight, shared with its worker.
struct ContextDetector::Detection {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;

    void cancel() {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    // Cut short by cancel().
    void sleep(std::chrono::nanoseconds duration) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, duration, [this] { return cancelled; });
    }

    // Runs `hand` (which posts the result to the detector) unless cancelled, under the lock: once
    // cancel() has returned, nothing more reaches the detector, which may then go away.
    template <class Hand> void deliver(Hand&& hand) {
        std::lock_guard lock(mutex);
        if (!cancelled) {
            hand();
        }
    }
};

ContextDetector::ContextDetector(const AppEnvironment& environment,
                                 KnownWorkspacePathsProvider knownWorkspacePathsProvider, Platform platform,
                                 QObject* parent)
    : QObject(parent), m_environment(environment),
      m_knownWorkspacePathsProvider(std::move(knownWorkspacePathsProvider)), m_platform(std::move(platform)) {}

ContextDetector::ContextDetector(const AppEnvironment& environment,
                                 KnownWorkspacePathsProvider knownWorkspacePathsProvider, QObject* parent)
    : ContextDetector(environment, std::move(knownWorkspacePathsProvider), Platform{}, parent) {}

ContextDetector::~ContextDetector() {
    // The scheduler and the activation source outlive us; leave nothing behind that points here.
    if (m_timer && m_environment.scheduler) {
        m_environment.scheduler->cancel(*m_timer);
    }
    if (m_activationObserver) {
        m_activationObserver();
    }
    if (m_detection) {
        m_detection->cancel();
    }
}

void ContextDetector::start() {
    if (m_isRunning) {
        return;
    }
    const quint64 generation = ++m_lifecycleGeneration;
    m_isRunning = true;
    QPointer<ContextDetector> self(this);
    if (m_platform.startsTimer && m_environment.scheduler) {
        m_timer = m_environment.scheduler->scheduleRepeating(timerInterval, [self, generation] {
            if (self && self->m_isRunning && self->m_lifecycleGeneration == generation) {
                self->refresh(false);
            }
        });
    }
    if (m_platform.activationSource) {
        m_activationObserver = m_platform.activationSource([self, generation] {
            if (self && self->m_isRunning && self->m_lifecycleGeneration == generation) {
                self->refresh(true);
            }
        });
    }
    refresh(true);
}

void ContextDetector::stop() {
    ++m_lifecycleGeneration;
    m_isRunning = false;
    cancelDetection();
    m_detectingInputs.reset();
    if (m_timer) {
        if (m_environment.scheduler) {
            m_environment.scheduler->cancel(*m_timer);
        }
        m_timer.reset();
    }
    if (m_activationObserver) {
        m_activationObserver();
        m_activationObserver = nullptr;
    }
}

void ContextDetector::cancelDetection() {
    if (m_detection) {
        m_detection->cancel();
        m_detection.reset();
    }
}

bool ContextDetector::automaticMatchingEnabled() const {
    if (m_platform.automaticMatchingEnabledProvider) {
        return m_platform.automaticMatchingEnabledProvider();
    }
    return m_environment.defaults && m_environment.defaults->boolValue(automaticMatchingEnabledKey).value_or(false);
}

void ContextDetector::refresh(bool force) {
    if (!m_isRunning) {
        return;
    }
    const FrontmostApplication application =
        m_platform.frontmostApplicationProvider ? m_platform.frontmostApplicationProvider() : FrontmostApplication{};
    const QStringList knownWorkspacePaths =
        m_knownWorkspacePathsProvider ? m_knownWorkspacePathsProvider() : QStringList();

    // A monotonic clock: after the wall clock is set back, polling must not stall until it
    // catches up.
    const std::chrono::milliseconds now = m_environment.clock->monotonicNow();
    if (!force) {
        if (m_lastDetectionAt && now - *m_lastDetectionAt < minimumDetectionInterval) {
            return;
        }
        if (isDetecting()) {
            return;
        }
    } else if (isDetecting()) {
        cancelDetection();
    }

    const Inputs inputs = readInputs(application, knownWorkspacePaths);
    m_lastDetectionAt = now;
    // The poll finds what was published last: nothing to build on a worker and nothing to tell.
    // A folder that appears or goes away under an unchanged title shows at the next activation
    // or change of title.
    if (!force && m_publishedInputs && *m_publishedInputs == inputs) {
        return;
    }
    startDetection(inputs);
}

bool ContextDetector::refreshIfOutdated() {
    if (!m_isRunning) {
        return true;
    }
    const FrontmostApplication application =
        m_platform.frontmostApplicationProvider ? m_platform.frontmostApplicationProvider() : FrontmostApplication{};
    const Inputs inputs =
        readInputs(application, m_knownWorkspacePathsProvider ? m_knownWorkspacePathsProvider() : QStringList());
    const bool inFlight = m_detectingInputs == inputs;
    if (m_publishedInputs == inputs) {
        if (isDetecting() && !inFlight) {
            // Started for a reading that is already past: its result must not replace this one.
            cancelDetection();
            ++m_detectionGeneration;
            m_detectingInputs.reset();
        }
        return true;
    }
    if (inFlight) {
        return false;
    }
    // As a forced refresh: whatever is in flight was started for something older.
    cancelDetection();
    m_lastDetectionAt = m_environment.clock->monotonicNow();
    startDetection(inputs);
    return false;
}

ContextDetector::Inputs ContextDetector::readInputs(const FrontmostApplication& application,
                                                    const QStringList& knownWorkspacePaths) {
    Inputs inputs{application, {}, std::nullopt, knownWorkspacePaths};
    if (automaticMatchingEnabled() && m_platform.windowTitleReader) {
        inputs.titleRead = m_platform.windowTitleReader();
    }
    inputs.environmentPath =
        m_environment.environmentVariable ? m_environment.environmentVariable(environmentVariableName) : std::nullopt;
    if (m_platform.missingPieceProvider) {
        inputs.missingPiece = m_platform.missingPieceProvider();
    }
    return inputs;
}

void ContextDetector::startDetection(const Inputs& inputs) {
    m_detectingInputs = inputs;
    const quint64 detectionGeneration = ++m_detectionGeneration;
    const quint64 lifecycleGeneration = m_lifecycleGeneration;

    auto detection = std::make_shared<Detection>();
    m_detection = detection;
    const std::chrono::nanoseconds delay = m_platform.detectionDelay;
    const QString homePath = m_environment.homePath;
    const QString currentDirectory = QDir::currentPath();

    // Most windows name no folder (a browser, a shell running a command): their context is a
    // matter of strings, built here with no worker to wake and no result to hand back. It is
    // still published in a later turn of the event loop, as every detection is.
    if (delay.count() == 0) {
        if (std::optional<AgentContext> context = makeContextWithoutFolders(
                inputs.application.name, inputs.application.bundleIdentifier, inputs.titleRead.title,
                inputs.environmentPath, inputs.knownWorkspacePaths, homePath, currentDirectory)) {
            QMetaObject::invokeMethod(
                this,
                [this, lifecycleGeneration, detectionGeneration, inputs, context = std::move(*context)] {
                    publish(lifecycleGeneration, detectionGeneration, inputs, context);
                },
                Qt::QueuedConnection);
            return;
        }
    }

    // The worker hands its result back in one queued call, and only while the detection stands:
    // cancelling it (as a newer detection, stop() and the destructor do) takes the same lock.
    BackgroundWork::pool()->start(
        [this, detection, delay, lifecycleGeneration, detectionGeneration, inputs, homePath, currentDirectory] {
            if (delay.count() > 0) {
                detection->sleep(delay);
            }
            if (detection->isCancelled()) {
                return;
            }
            AgentContext context =
                makeContext(inputs.application.name, inputs.application.bundleIdentifier, inputs.titleRead.title,
                            inputs.environmentPath, inputs.knownWorkspacePaths, homePath, currentDirectory);
            detection->deliver([&] {
                QMetaObject::invokeMethod(
                    this,
                    [this, lifecycleGeneration, detectionGeneration, inputs, context = std::move(context)] {
                        publish(lifecycleGeneration, detectionGeneration, inputs, context);
                    },
                    Qt::QueuedConnection);
            });
        });
}

bool ContextDetector::Inputs::operator==(const Inputs& other) const {
    return application.name == other.application.name &&
           application.bundleIdentifier == other.application.bundleIdentifier &&
           titleRead.title == other.titleRead.title &&
           titleRead.needsAutomationPermission == other.titleRead.needsAutomationPermission &&
           titleRead.errorMessage == other.titleRead.errorMessage && environmentPath == other.environmentPath &&
           knownWorkspacePaths == other.knownWorkspacePaths && missingPiece == other.missingPiece;
}

void ContextDetector::publish(quint64 lifecycleGeneration, quint64 detectionGeneration, const Inputs& inputs,
                              const std::optional<AgentContext>& context) {
    // A dropped result leaves isDetecting alone: whatever outdated it has already set it.
    if (!m_isRunning || lifecycleGeneration != m_lifecycleGeneration || detectionGeneration != m_detectionGeneration ||
        !context) {
        return;
    }
    m_detection.reset();
    m_detectingInputs.reset();
    m_publishedInputs = inputs;
    // Every listener re-reads the library for a new context: an unchanged one must reach nobody.
    const bool permissionChanged = m_needsAutomationPermission != inputs.titleRead.needsAutomationPermission;
    const bool errorChanged = m_lastDetectionError != inputs.titleRead.errorMessage;
    const bool pieceChanged = m_missingPiece != inputs.missingPiece;
    const bool contextChanged = !(m_currentContext == *context);
    m_needsAutomationPermission = inputs.titleRead.needsAutomationPermission;
    m_lastDetectionError = inputs.titleRead.errorMessage;
    m_missingPiece = inputs.missingPiece;
    m_currentContext = *context;
    if (permissionChanged) {
        emit needsAutomationPermissionChanged(m_needsAutomationPermission);
    }
    if (errorChanged) {
        emit lastDetectionErrorChanged(m_lastDetectionError);
    }
    if (pieceChanged) {
        emit missingPieceChanged(m_missingPiece);
    }
    if (contextChanged) {
        emit currentContextChanged(m_currentContext);
    }
    emit detectionFinished();
}

std::optional<QString> ContextDetector::validDirectoryPath(const QString& path, const QString& homePath,
                                                           const QString& currentDirectory) {
    // An empty value names no folder; read as a path it would become the current directory.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QString expanded = FilePaths::expandingTilde(path, homePath, FilePaths::LoneTilde::home);
    const QString standardized = TerminalContextDetector::standardizedPath(expanded, currentDirectory);
    const QFileInfo info(standardized);
    // canonicalFilePath resolves every symbolic link and is empty for a path that does not exist.
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir()) {
        return std::nullopt;
    }
    return resolved;
}

namespace {

// The context of one detection, each candidate folder looked up through `folder` (an existing
// directory's resolved path, or none).
template <class FolderLookup>
AgentContext buildContext(const QString& appName, const std::optional<QString>& bundleIdentifier,
                          const QString& windowTitle, const std::optional<QString>& environmentPath,
                          const QStringList& knownWorkspacePaths, const QString& homePath,
                          const QString& currentDirectory, FolderLookup&& folder) {
    AgentContext context;
    context.frontmostAppName = appName;
    context.frontmostBundleIdentifier = bundleIdentifier;
    context.frontWindowTitle = windowTitle;
    context.agent = AgentTypes::infer(bundleIdentifier, appName, windowTitle);

    const auto found = [&context](const QString& path, ContextDetectionSource source) {
        context.workspacePath = path;
        context.workspaceName = path.isEmpty() ? unrecognizedWorkspaceName : FilePaths::lastComponent(path);
        context.detectionSource = source;
        return context;
    };

    if (environmentPath) {
        if (const auto path = folder(*environmentPath)) {
            return found(*path, ContextDetectionSource::environment);
        }
    }

    if (TerminalContextDetector::isTerminalApp(appName)) {
        if (const auto candidate = TerminalContextDetector::workspacePath(windowTitle, homePath, currentDirectory)) {
            if (const auto path = folder(*candidate)) {
                if (context.agent == AgentType::unknown) {
                    context.agent = AgentType::terminal;
                }
                return found(*path, ContextDetectionSource::terminalDirectory);
            }
        }
    }

    if (IDEWorkspaceDetector::isIDEApp(appName)) {
        if (const auto candidate =
                IDEWorkspaceDetector::workspacePath(windowTitle, knownWorkspacePaths, homePath, currentDirectory)) {
            if (const auto path = folder(*candidate)) {
                return found(*path, ContextDetectionSource::ideWorkspace);
            }
        }
        context.workspacePath.reset();
        if (const auto name = IDEWorkspaceDetector::workspaceName(windowTitle)) {
            context.workspaceName = *name;
            context.detectionSource = ContextDetectionSource::ideWorkspace;
        } else {
            context.workspaceName = unrecognizedWorkspaceName;
            context.detectionSource = ContextDetectionSource::unknown;
        }
        return context;
    }

    context.workspacePath.reset();
    context.workspaceName = unrecognizedWorkspaceName;
    context.detectionSource =
        windowTitle.isEmpty() ? ContextDetectionSource::unknown : ContextDetectionSource::windowTitle;
    return context;
}

} // namespace

AgentContext ContextDetector::makeContext(const QString& appName, const std::optional<QString>& bundleIdentifier,
                                          const QString& windowTitle, const std::optional<QString>& environmentPath,
                                          const QStringList& knownWorkspacePaths, const QString& homePath,
                                          const QString& currentDirectory) {
    return buildContext(appName, bundleIdentifier, windowTitle, environmentPath, knownWorkspacePaths, homePath,
                        currentDirectory,
                        [&](const QString& path) { return validDirectoryPath(path, homePath, currentDirectory); });
}

std::optional<AgentContext>
ContextDetector::makeContextWithoutFolders(const QString& appName, const std::optional<QString>& bundleIdentifier,
                                           const QString& windowTitle, const std::optional<QString>& environmentPath,
                                           const QStringList& knownWorkspacePaths, const QString& homePath,
                                           const QString& currentDirectory) {
    // An IDE's title is held against every known workspace: work that grows with the library.
    if (IDEWorkspaceDetector::isIDEApp(appName) && !knownWorkspacePaths.isEmpty()) {
        return std::nullopt;
    }
    bool looksAtFolder = false;
    AgentContext context = buildContext(appName, bundleIdentifier, windowTitle, environmentPath, knownWorkspacePaths,
                                        homePath, currentDirectory, [&](const QString& path) -> std::optional<QString> {
                                            // An empty path names no folder and is never looked up.
                                            looksAtFolder = looksAtFolder || !path.isEmpty();
                                            return std::nullopt;
                                        });
    if (looksAtFolder) {
        return std::nullopt;
    }
    return context;
}
