#include "app/Runtime.h"

#include "app/HotKeyService.h"
#include "app/IslandPanelWindow.h"
#include "app/StatusIslandController.h"
#include "app/StatusItemHost.h"
#include "config/InstanceLock.h"
#include "config/StartupFileRecovery.h"
#include "model/AppLog.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/TextSizeStore.h"
#include "model/Localization.h"
#include "panel/island/IslandMorphState.h"
#include "panel/island/IslandSurfaceView.h"
#include "panel/PanelViewModel.h"
#include "panel/PromptPanelWidget.h"
#include "platform/ClipboardService.h"
#include "platform/DesktopSession.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/QtStandardTranslations.h"
#include "platform/SessionWindowPlacement.h"
#include "platform/SystemLaunchAtLoginService.h"
#include "platform/SystemPromptCopySound.h"
#include "platform/wayland/WaylandDesktopIntegration.h"
#include "platform/WindowPlacement.h"
#include "platform/x11/X11ContextProviders.h"
#include "platform/x11/X11Desktop.h"
#include "services/ApplicationCommands.h"
#include "services/AppUpdateController.h"
#include "services/Confirmer.h"
#include "services/FileChooser.h"
#include "services/FileRevealer.h"
#include "services/LaunchAtLoginController.h"
#include "sheets/PromptEditorSheet.h"
#include "sheets/PromptImportSheet.h"
#include "sheets/WorkspaceEditorSheet.h"
#include "sheets/WorkspaceEditSheet.h"
#include "store/FirstRunChecklistProgressResolver.h"
#include "store/FirstRunChecklistStore.h"
#include "store/PromptCopySoundPlayer.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"
#include "store/PromptVariableValueStore.h"
#include "widgets/accessibility/WindowAccessibility.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/ReduceMotion.h"
#include "widgets/SheetConfirmer.h"
#include "windows/firstrun/FirstRunWelcomeView.h"
#include "windows/manager/WorkspaceManagerView.h"
#include "windows/settings/SettingsView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFuture>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

RuntimePlatform RuntimePlatform::system(const AppEnvironment& environment, const DesktopSession& desktop) {
    RuntimePlatform platform;
    platform.makeStatusItem = [desktop] { return std::make_unique<StatusItemHost>(desktop); };
    platform.makeHotKeyService = [] { return HotKeyService::createPlatformService(); };
    // Everything Wayland is chosen only where the session is one; X11 sessions keep X11's ways.
    if (desktop.isWayland()) {
        std::shared_ptr<WaylandDesktopIntegration> session =
            WaylandDesktopIntegration::forSession(desktop, environment);
        platform.waylandSession = session;
        platform.makeHotKeyService = [session] {
            return HotKeyService::createPlatformService(session->hotKeyBackend());
        };
    }
    platform.clipboard = std::make_shared<ClipboardService>();
    platform.launchAtLogin =
        std::make_shared<SystemLaunchAtLoginService>(SystemLaunchAtLoginService::forEnvironment(environment));
    platform.pointerPosition = [] { return QCursor::pos(); };
    platform.windowPlacement = SessionWindowPlacement::make(
        desktop, platform.waylandSession ? platform.waylandSession->swayEvents() : nullptr);
    platform.screens = [placement = platform.windowPlacement] {
        // The session's own word on where its bars are first: X11 may know nothing of them.
        const auto describe = [&placement](const QScreen* screen) {
            const std::optional<QRect> usable = placement->usableArea(screen->geometry());
            return PanelPlacement::Screen{screen->geometry(), usable ? *usable : X11Desktop::availableGeometry(screen)};
        };
        QList<PanelPlacement::Screen> screens;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary != nullptr) {
            screens.append(describe(primary));
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != primary) {
                screens.append(describe(screen));
            }
        }
        return screens;
    };
    platform.reduceMotion = [reduceMotion = ReduceMotion::system(environment.environmentVariable)] {
        return reduceMotion.isOn();
    };
    return platform;
}

Runtime::Runtime(AppEnvironment environment, RuntimePlatform platform, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_platform(std::move(platform)) {
    // The status item first: it is what the user waits to see, and nothing below needs it yet.
    m_statusItem = m_platform.makeStatusItem();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // A save or deletion that a crash cut short leaves files behind; they are put right before
    // anything reads them, by the process that holds the data folder's instance lock (main takes
    // it first; the recovery takes it itself otherwise and does nothing when another process has it).
    const StartupFileRecovery::Counts recovery = StartupFileRecovery::run(m_environment);

    // Built in dependency order; each later object may use the earlier ones.
    m_languageStore = std::make_unique<AppLanguageStore>(m_environment.defaults, m_environment.preferredLanguages);
    AppLanguageStore* languageStore = m_languageStore.get();
    auto languageProvider = [languageStore] { return languageStore->resolvedLanguage(); };
    L10n::setCurrentLanguageProvider(languageProvider);
    // Qt's own menus and dialogs follow the interface language too.
    m_qtTranslations = std::make_unique<QtStandardTranslations>();
    m_qtTranslations->apply(languageStore->resolvedLanguage());
    connect(languageStore, &AppLanguageStore::selectionChanged, m_qtTranslations.get(),
            [this] { m_qtTranslations->apply(m_languageStore->resolvedLanguage()); });

    m_promptStore = std::make_unique<PromptStore>(m_environment, languageProvider, true);
    reportStartIssues(recovery);

    PromptStore* store = m_promptStore.get();
    ContextDetector::Platform detectorPlatform;
    if (m_platform.detectsDesktopContext && m_platform.waylandSession) {
        // Before the detector's first detection, which the source's first answer then follows.
        m_platform.waylandSession->start();
        detectorPlatform = m_platform.waylandSession->detectorPlatform();
    } else if (m_platform.detectsDesktopContext) {
        m_contextProviders = std::make_unique<X11ContextProviders>(
            m_environment, X11ContextProviders::applicationDisplayName(m_environment));
        detectorPlatform = m_contextProviders->detectorPlatform();
    } else {
        detectorPlatform = m_platform.contextPlatform;
    }
    m_contextDetector = std::make_unique<ContextDetector>(
        m_environment, [store] { return store->knownWorkspacePaths(); }, detectorPlatform);
    m_contextDetector->start();

    m_shortcutStore = std::make_unique<ShortcutSettingsStore>(m_environment.defaults, languageProvider);
    m_hotKeyService = m_platform.makeHotKeyService();
    m_hotKeyService->setScheduler(m_environment.scheduler);
    m_promptActionService = std::make_unique<PromptActionService>(m_platform.clipboard);
    m_firstRunChecklistStore = std::make_unique<FirstRunChecklistStore>(m_environment.defaults);
    m_launchAtLoginController = std::make_unique<LaunchAtLoginController>(m_platform.launchAtLogin);
    m_copySoundPlayer = std::make_unique<PromptCopySoundPlayer>(4, SystemPromptCopySound::factory());
    m_variableValueStore = std::make_unique<PromptVariableValueStore>(m_environment);
    m_textSizeStore = std::make_unique<TextSizeStore>(m_environment.defaults);
    m_morphState = std::make_unique<IslandMorphState>(m_environment.scheduler);
    m_fileChooser = std::make_unique<DialogFileChooser>();
    m_confirmer = std::make_unique<SheetConfirmer>();
    m_fileRevealer = std::make_unique<DesktopFileRevealer>();
    m_urlOpener = m_platform.urlOpener ? m_platform.urlOpener : std::make_shared<DesktopUrlOpener>();
    m_applicationCommands = std::make_unique<ApplicationCommands>(m_requests);
    // The settings, asked for from the panel or a sheet over it while the panel holds a sheet,
    // would open beneath it: the panel stays above every window and does not close while it is
    // locked. As in a modal dialog, the key then does nothing.
    m_applicationCommands->setAvailability([this](ApplicationCommands::Command command, const QWidget* window) {
        if (command != ApplicationCommands::Command::openSettings || !m_morphState->isInteractionLocked() ||
            m_statusController == nullptr) {
            return true;
        }
        const auto* panel = dynamic_cast<const QWidget*>(m_statusController->panel());
        for (const QWidget* owner = window; owner != nullptr; owner = owner->parentWidget()) {
            if (owner == panel) {
                return false;
            }
        }
        return true;
    });

    // A grab given up while a shortcut recorder listened could not be taken back: no hot key is
    // live now, and the settings window says so in its status line.
    connect(m_hotKeyService.get(), &HotKeyService::resumeFailed, this,
            [this](qint32 status) { m_shortcutStore->setHotKeyStatus(HotKeyStatus::restoreFailed(status, status)); });

    connect(&m_requests, &RequestBus::requestOpenSettings, this, &Runtime::openSettingsWindow);
    connect(&m_requests, &RequestBus::requestQuit, this, [] { QCoreApplication::quit(); });
    connect(&m_requests, &RequestBus::requestOpenWorkspaceManager, this, &Runtime::openWorkspaceManagerWindow);
    connect(&m_requests, &RequestBus::requestOpenWelcomeGuide, this, &Runtime::openWelcomeGuide);
    connect(m_languageStore.get(), &AppLanguageStore::selectionChanged, this,
            [this] { QTimer::singleShot(0, this, &Runtime::retitleWindows); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            m_launchAtLoginController->refresh();
        }
    });
}

Runtime::~Runtime() {
    // The settings outlive the runtime, and may still write (and refuse their file) when they go.
    m_environment.defaults->setRefusalObserver({});
    m_environment.defaults->setKeptCopyObserver({});
    shutDown();
    delete m_settingsWindow;
    delete m_workspaceManagerWindow;
    delete m_welcomeWindow;
    m_statusController.reset();
    m_statusItem.reset();
    L10n::setCurrentLanguageProvider({});
}

void Runtime::reportStartIssues(const StartupFileRecovery::Counts& recovery) {
    const QString dataFolder = m_environment.dataDirectory();
    // Said once, here: the lock's own log line tells why it failed.
    if (recovery.cautious ||
        (!recovery.skipped && InstanceLock::tryAcquire(dataFolder) == InstanceLock::Outcome::unavailable)) {
        qCCritical(lcPersistence).noquote()
            << "Data folder cannot be locked: one instance per home is kept on this computer only, and "
               "interrupted saves are kept as copies instead of being undone";
        m_promptStore->addStandingIssue(InstanceLock::lockFilePath(dataFolder), PromptConfigSourceKind::global,
                                        PromptConfigIssueKind::unlockedDataFolder);
    }
    for (const QString& file : recovery.unrecoveredFiles) {
        m_promptStore->addStandingIssue(file, PromptConfigSourceKind::workspace, PromptConfigIssueKind::setAsideFile);
    }
    // Refused at start or at any later read or write: the panel names the file from then on.
    PromptStore* store = m_promptStore.get();
    m_environment.defaults->setRefusalObserver([store](const UserDefaults::Refusal& refusal) {
        PromptConfigIssueKind kind = PromptConfigIssueKind::refusedSettingsFile;
        if (refusal.reason == UserDefaults::FileRefusal::tooLarge) {
            kind = PromptConfigIssueKind::oversizedSettingsFile;
        } else if (refusal.reason == UserDefaults::FileRefusal::unreadable) {
            kind = PromptConfigIssueKind::unreadableSettingsFile;
        } else if (refusal.reason == UserDefaults::FileRefusal::foreignFile) {
            kind = PromptConfigIssueKind::foreignSettingsFile;
        }
        store->addStandingIssue(refusal.file, PromptConfigSourceKind::global, kind);
    });
    m_environment.defaults->setKeptCopyObserver([store](const QString& copy) {
        store->addStandingIssue(copy, PromptConfigSourceKind::global, PromptConfigIssueKind::keptSettingsCopy);
    });
}

void Runtime::start() {
    StatusIslandController::Dependencies dependencies{
        *m_promptStore,     *m_contextDetector, *m_shortcutStore, *m_hotKeyService,       *m_languageStore,
        m_requests,         *m_morphState,      *m_statusItem,    m_environment.defaults, m_environment.scheduler,
        m_environment.clock};
    StatusIslandController::Platform controllerPlatform{m_platform.pointerPosition, m_platform.screens,
                                                        m_platform.reduceMotion, [] { QCoreApplication::quit(); }};
    if (std::shared_ptr<WindowPlacement> placement = m_platform.windowPlacement) {
        controllerPlatform.refreshScreens = [placement](std::function<void()> done) {
            placement->prepare(std::move(done));
        };
    }
    m_statusController = std::make_unique<StatusIslandController>(
        std::move(dependencies), std::move(controllerPlatform), [this]() -> std::unique_ptr<IslandPanelHosting> {
            return std::make_unique<IslandPanelWindow>([this](QWidget* parent) { return makePanelContent(parent); },
                                                       m_platform.windowPlacement);
        });
    m_statusController->refreshStatusItem();
    m_statusController->bindIslandUpdates();
    m_statusController->makePanelIfNeeded();
    // The panel, closed, gives the keys back like our other windows.
    connect(m_statusController.get(), &StatusIslandController::panelHidden, this, [this] {
        if (auto* panel = dynamic_cast<QWidget*>(m_statusController->panel())) {
            handOverFocus(panel);
        }
    });

    QPointer<Runtime> self(this);
    m_promptStore->reloadAndWait().then(this, [self] {
        if (!self) {
            return;
        }
        // The guide is due only once the first load has shown whether the user has a workspace.
        // A deletion that a crash cut short can leave bindings to a workspace that is gone.
        self->m_promptStore->dropBindingsOfMissingWorkspaces();
        FirstRunChecklistStore& checklist = *self->m_firstRunChecklistStore;
        checklist.prepareWelcomeForLaunch(
            FirstRunChecklistProgressResolver::hasPersistedUserWorkspace(self->m_promptStore->workspaces()));
        if (checklist.shouldPresentWelcome()) {
            self->presentWelcomeGuide();
        }
        self->m_launched = true;
        emit self->launched();
    });
}

void Runtime::shutDown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    m_contextDetector->stop();
    if (m_hotKeyService) {
        m_hotKeyService->tearDown();
    }
    // What the compositor's source set up there (a loaded script, a subscription) is taken back.
    if (m_platform.waylandSession) {
        m_platform.waylandSession->stop();
    }
    // A copy counted just before the end is still on its way to the disk.
    m_promptStore->usageStore().waitForWrites();
}

X11ActiveWindowMonitor* Runtime::activeWindowMonitor() const {
    if (m_contextProviders) {
        return m_contextProviders->monitor();
    }
    if (m_platform.waylandSession && m_platform.waylandSession->x11ContextProviders()) {
        return m_platform.waylandSession->x11ContextProviders()->monitor();
    }
    return nullptr;
}

QWidget* Runtime::makePanelContent(QWidget* parent) {
    // The panel's own widgets follow the surface's first frame: see IslandSurfaceView.
    auto* surface = new IslandSurfaceView(
        *m_morphState, [this](IslandSurfaceView& surface) { return makePromptPanel(surface); }, m_environment.clock,
        parent);
    applyInterfaceTextSize(surface, *m_textSizeStore);
    return surface;
}

std::pair<QWidget*, QWidget*> Runtime::makePromptPanel(IslandSurfaceView& surface) {
    PanelViewModel::Dependencies dependencies{*m_promptStore,
                                              *m_contextDetector,
                                              *m_shortcutStore,
                                              *m_morphState,
                                              *m_languageStore,
                                              m_requests,
                                              *m_promptActionService,
                                              *m_copySoundPlayer,
                                              *m_variableValueStore,
                                              m_environment.defaults,
                                              m_environment.scheduler,
                                              m_environment.clock,
                                              [this] { m_firstRunChecklistStore->markSuccessfulCopy(); },
                                              [this](const QString& query) {
                                                  if (m_statusController) {
                                                      m_statusController->panelSearchQueryChanged(query);
                                                  }
                                              },
                                              [this](bool listLayout) {
                                                  if (m_statusController) {
                                                      m_statusController->panelLayoutModeChanged(listLayout);
                                                  }
                                              },
                                              m_platform.reduceMotion,
                                              m_firstRunChecklistStore.get()};
    auto* model = new PanelViewModel(std::move(dependencies));
    auto* panel =
        new PromptPanelWidget(*model, panelSheetFactories(), PanelDesktopSeams{m_fileRevealer.get(), nullptr});
    // The model lives exactly as long as the content it draws: a language change rebuilds both.
    model->setParent(panel);
    QWidget* toolbar = panel->toolbar();
    // Made after the surface took the text size: its styles reach the new widgets too.
    panel->setParent(&surface);
    toolbar->setParent(&surface);
    applyInterfaceTextSize(&surface, m_textSizeStore->selection());
    return {panel, toolbar};
}

PanelSheetFactories Runtime::panelSheetFactories() {
    PanelSheetFactories factories;
    factories.promptEditor = [this](SheetHost& host, const PanelViewModel& model) -> QWidget* {
        return new PromptEditorSheet(*m_promptStore, *m_languageStore, host, model.context(),
                                     model.editableWorkspaceID().value_or(QString()), model.editingPrompt(),
                                     m_hotKeyService.get());
    };
    factories.workspaceEditor = [this](SheetHost& host, const PanelViewModel& model) -> QWidget* {
        return new WorkspaceEditorSheet(*m_promptStore, host, model.context());
    };
    factories.importer = [this](SheetHost& host, const PanelViewModel& model) -> QWidget* {
        auto* sheet = new PromptImportSheet(host, *m_promptStore, *m_languageStore, *m_environment.scheduler,
                                            *m_fileChooser, model.editableWorkspaceID(), model.context());
        applyInterfaceTextSize(sheet, *m_textSizeStore);
        return sheet;
    };
    return factories;
}

// ---- windows ----

namespace {

// Calls back when the watched window is hidden (closed: our windows are only hidden).
class HideWatcher final : public QObject {
public:
    HideWatcher(QWidget* window, std::function<void()> onHidden) : QObject(window), m_onHidden(std::move(onHidden)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent() && m_onHidden) {
            m_onHidden();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onHidden;
};

// Time for the window manager to settle the focus after an unmap before we look at it.
constexpr std::chrono::milliseconds focusSettleDelay{150};

} // namespace

void Runtime::handOverFocus(QWidget* closing) {
    QPointer<QWidget> window(closing);
    QPointer<Runtime> self(this);
    m_environment.scheduler->schedule(focusSettleDelay, [self, window] {
        // Shown again meanwhile (a panel toggled twice), it holds the keys itself.
        if (!self || window == nullptr || window->isVisible()) {
            return;
        }
        // Some window managers give the keys to a window of the same application when one
        // closes: the capsule takes none, so they would reach nobody.
        QList<quint32> cannotHold{quint32(window->internalWinId())};
        if (auto* host = dynamic_cast<StatusItemHost*>(self->m_statusItem.get()); host && host->capsule()) {
            cannotHold.append(quint32(host->capsule()->internalWinId()));
        }
        if (!X11Desktop::focusIsNowhere(cannotHold)) {
            return;
        }
        for (QWidget* other :
             {static_cast<QWidget*>(self->m_workspaceManagerWindow), static_cast<QWidget*>(self->m_settingsWindow),
              static_cast<QWidget*>(self->m_welcomeWindow)}) {
            if (other != nullptr && other->isVisible()) {
                other->raise();
                other->activateWindow();
                return;
            }
        }
        // The monitor keeps the window the user worked in while ours were active.
        X11ActiveWindowMonitor* monitor = self->activeWindowMonitor();
        if (monitor != nullptr) {
            X11Desktop::activateOtherWindow(monitor->lastWindowOfAnotherApplication());
        }
    });
}

void Runtime::bringForward(QWidget* window) {
    // The panel stays above every window: a window it opens would appear beneath it, and keys
    // would go to a window nobody sees. The panel hands over by closing, as when the pointer
    // leaves it.
    emit m_requests.requestClose();
    window->show();
    window->raise();
    // A dialog that waits over the window (a confirmation, a sheet) keeps the keyboard: the
    // window under it takes no keys, and the dialog would be left without them.
    QWidget* modal = QApplication::activeModalWidget();
    const bool blocked = modal != nullptr && modal != window &&
                         (modal->windowModality() == Qt::ApplicationModal ||
                          (modal->parentWidget() != nullptr && modal->parentWidget()->window() == window));
    if (blocked) {
        modal->raise();
        modal->activateWindow();
    } else {
        window->activateWindow();
    }
}

void Runtime::watchWindowHiding(QWidget* window) {
    new HideWatcher(window, [this, window] { handOverFocus(window); });
}

QWidget* Runtime::makeWindow(const QString& objectName, const QSize& size, bool resizable) {
    auto* window = new QWidget(nullptr, Qt::Window);
    WindowAccessibility::mark(window);
    window->setObjectName(objectName);
    watchWindowHiding(window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (resizable) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    return window;
}

void Runtime::openSettingsWindow() {
    if (m_settingsWindow == nullptr) {
        m_settingsWindow = makeWindow(QStringLiteral("settingsWindow"), SettingsView::contentSize, false);
        m_settingsWindow->setWindowTitle(L10n::string(L10N("product.name"), std::nullopt) + QLatin1Char(' ') +
                                         L10n::string(L10N("action.settings"), std::nullopt));
        auto* layout = new QVBoxLayout(m_settingsWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        PromptCopySoundPlayer* player = m_copySoundPlayer.get();
        SettingsDependencies dependencies{
            *m_promptStore,
            *m_shortcutStore,
            *m_firstRunChecklistStore,
            *m_launchAtLoginController,
            m_platform.appUpdates ? *m_platform.appUpdates : AppUpdateController::shared(),
            *m_languageStore,
            *m_textSizeStore,
            *m_variableValueStore,
            m_requests,
            *m_confirmer,
            *m_urlOpener,
            [player](const QString& name) { player->selectSound(name); },
            m_hotKeyService.get(),
            QUrl::fromLocalFile(SystemLaunchAtLoginService::autostartDirectory(m_environment))};
        // The window is only hidden when closed, so the view keeps its category for the next opening.
        m_settingsView = new SettingsView(dependencies, m_settingsWindow);
        layout->addWidget(m_settingsView);
        // Escape closes the settings, as a preferences window does; a shortcut being recorded
        // takes Escape first.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_settingsWindow);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, m_settingsWindow, &QWidget::close);
    }
    bringForward(m_settingsWindow);
}

void Runtime::openWorkspaceManagerWindow(const std::optional<QString>& initialWorkspaceID) {
    if (m_workspaceManagerWindow == nullptr) {
        m_workspaceManagerWindow = makeWindow(QStringLiteral("workspaceManagerWindow"), QSize(980, 680), true);
        m_workspaceManagerWindow->setMinimumSize(940, 620);
        m_workspaceManagerWindow->setWindowTitle(L10n::string(L10N("title.workspace.manager"), std::nullopt));
        (new QVBoxLayout(m_workspaceManagerWindow))->setContentsMargins(0, 0, 0, 0);
    }
    // Every request builds the content afresh, so the manager starts from a clean state with the
    // requested workspace selected.
    QLayout* layout = m_workspaceManagerWindow->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    WorkspaceManagerView::Dependencies dependencies{*m_promptStore, m_requests, *m_fileChooser, *m_confirmer,
                                                    *m_fileRevealer};
    dependencies.languageStore = m_languageStore.get();
    dependencies.makeWorkspaceEditSheet = [this](SheetHost& host, const PromptWorkspace& workspace) -> QWidget* {
        return new WorkspaceEditSheet(*m_promptStore, host, workspace);
    };
    dependencies.makePromptEditorSheet = [this](SheetHost& host, const QString& workspaceID,
                                                const std::optional<PromptItem>& prompt) -> QWidget* {
        return new PromptEditorSheet(*m_promptStore, *m_languageStore, host, m_contextDetector->currentContext(),
                                     workspaceID, prompt, m_hotKeyService.get());
    };
    dependencies.makeNewWorkspaceSheet = [this](SheetHost& host) -> QWidget* {
        return new WorkspaceEditorSheet(*m_promptStore, host, std::nullopt);
    };
    auto* content = new WorkspaceManagerView(std::move(dependencies), initialWorkspaceID, m_workspaceManagerWindow);
    content->setProperty("initialWorkspaceID", initialWorkspaceID ? QVariant(*initialWorkspaceID) : QVariant());
    applyInterfaceTextSize(content, *m_textSizeStore);
    layout->addWidget(content);
    bringForward(m_workspaceManagerWindow);
}

void Runtime::openWelcomeGuide() {
    m_firstRunChecklistStore->setShouldPresentWelcome(true);
    presentWelcomeGuide();
}

void Runtime::presentWelcomeGuide() {
    if (m_welcomeWindow == nullptr) {
        QPointer<Runtime> self(this);
        FirstRunWelcomeModel::Actions actions;
        actions.onCreateWorkspace = [self] {
            if (self) {
                self->finishWelcomeGuide([self] { emit self->m_requests.requestOpenWorkspaceManager(std::nullopt); });
            }
        };
        actions.onOpenPanel = [self] {
            if (self) {
                self->finishWelcomeGuide([self] { emit self->m_requests.requestOpenFromMenu(); });
            }
        };
        // Later and the window's close box both end here.
        actions.onDismiss = [self] {
            if (self) {
                self->finishWelcomeGuide();
            }
        };
        auto* window = new FirstRunWelcomeView(m_shortcutStore.get(), m_languageStore.get(), std::move(actions));
        window->setObjectName(QStringLiteral("welcomeWindow"));
        window->setWindowFlag(Qt::Window);
        applyInterfaceTextSize(window, *m_textSizeStore);
        watchWindowHiding(window);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
        }
        m_welcomeWindow = window;
    }
    bringForward(m_welcomeWindow);
}

void Runtime::finishWelcomeGuide(const std::function<void()>& then) {
    m_firstRunChecklistStore->markWelcomeCompleted();
    if (m_welcomeWindow != nullptr && m_welcomeWindow->isVisible()) {
        m_welcomeWindow->close();
    }
    if (then) {
        then();
    }
}

void Runtime::retitleWindows() {
    if (m_settingsWindow != nullptr) {
        m_settingsWindow->setWindowTitle(L10n::string(L10N("product.name"), std::nullopt) + QLatin1Char(' ') +
                                         L10n::string(L10N("action.settings"), std::nullopt));
    }
    if (m_workspaceManagerWindow != nullptr) {
        m_workspaceManagerWindow->setWindowTitle(L10n::string(L10N("title.workspace.manager"), std::nullopt));
    }
}
