#include "FakeRuntimePlatform.h"
#include "FakeShellPorts.h"
#include "ForeignFiles.h"
#include "TestEnvironment.h"

#include "app/HotKeyService.h"
#include "app/IslandPanelWindow.h"
#include "app/Runtime.h"
#include "app/SingleInstance.h"
#include "app/StatusIslandController.h"
#include "config/BackgroundWork.h"
#include "config/InstanceLock.h"
#include "config/SettingsUserDefaults.h"
#include "context/ContextBindingStore.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/TextSizeStore.h"
#include "model/environment/UserDefaults.h"
#include "model/PromptText.h"
#include "panel/header/ProjectConfigTrustBanner.h"
#include "panel/header/WorkspacePickerView.h"
#include "panel/tiles/PromptTileView.h"
#include "store/FirstRunChecklistStore.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"
#include "widgets/BrandButton.h"
#include "widgets/ConfigIssueBanner.h"
#include "windows/firstrun/FirstRunWelcomeView.h"

#include <QPushButton>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> heapTrims{0};

} // namespace

// Stands in for the C library's heap trim in this program, so that a test sees each trim (they run
// on the background pool); the trim itself still runs.
extern "C" int malloc_trim(size_t pad) {
    ++heapTrims;
    static const auto trim = reinterpret_cast<int (*)(size_t)>(dlsym(RTLD_NEXT, "malloc_trim"));
    return trim != nullptr ? trim(pad) : 0;
}

namespace {

// The height a layout gives the widget when nothing squeezes it.
int unsqueezedHeight(const QWidget* widget) {
    const int wanted =
        widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
    return qBound(widget->minimumHeight(), wanted, widget->maximumHeight());
}

// Lets an open panel finish laying itself out: banners measure themselves once shown, and the
// window follows them a turn later, so the panel's size is read only once it has held still for
// a few rounds of events and scheduled work (a loaded machine may take several).
void settlePanel(const QWidget* window, TestEnvironment& env) {
    QSize last;
    int steady = 0;
    for (int round = 0; round < 60 && steady < 3; ++round) {
        QTest::qWait(50);
        env.scheduler().advance(std::chrono::milliseconds(500));
        QTest::qWait(50);
        steady = window->size() == last ? steady + 1 : 0;
        last = window->size();
    }
}

int mode(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestRuntime : public QObject {
    Q_OBJECT

private slots:
    void launchWaitsForTheFirstReload() {
        TestEnvironment env;
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(!runtime.hasLaunched());
        QVERIFY(launched.wait(5000));
        QVERIFY(runtime.hasLaunched());
        QVERIFY(runtime.statusController().panel() != nullptr);
    }

    // The binding and usage files are read by the first load's background work, not by the
    // start; a copy counted right before the end is on disk once the end is through.
    void stateFilesLoadWithTheFirstReloadAndTheLastCopyIsWrittenAtTheEnd() {
        TestEnvironment env;
        env.writeFile(QStringLiteral(".orris-hollows/global.yaml"),
                      "prompts:\n  - id: a\n    title: First\n    text: One\n");
        env.writeFile(QStringLiteral(".orris-hollows/prompt-usage.json"),
                      R"([{"lastUsedAt": 1, "promptID": "a", "successfulCopyCount": 2}])");
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        PromptUsageStore& usage = runtime.promptStore().usageStore();
        QVERIFY(!usage.isLoaded());
        QVERIFY(!runtime.promptStore().bindingStore().isLoaded());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        QVERIFY(runtime.promptStore().bindingStore().isLoaded());
        QCOMPARE(usage.records().value(QStringLiteral("a")).successfulCopyCount, 2);

        usage.recordSuccessfulCopy(QStringLiteral("a"), QDateTime::currentDateTimeUtc());
        QVERIFY(usage.isWriting());
        runtime.shutDown();
        QVERIFY(!usage.isWriting());
        QCOMPARE(PromptUsageStore(env.environment()).records().value(QStringLiteral("a")).successfulCopyCount, 3);
    }

    void aPanelNeverOpenedHoldsNoContentUntilItOpens() {
        // The panel's window exists from launch, but its widgets (and the fonts and text layouts
        // they bring) are built only when it is first opened, before its first frame, which they
        // size: a language change meanwhile builds nothing either, and the panel opens in the new
        // language, in its final size from the start.
        TestEnvironment env;
        env.setPreferredLanguages({QStringLiteral("en-US")});
        env.writeFile(QStringLiteral(".orris-hollows/global.yaml"),
                      "prompts:\n  - id: a\n    title: First\n    text: One\n");
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        auto* window = dynamic_cast<IslandPanelWindow*>(runtime.statusController().panel());
        QVERIFY(window != nullptr && !window->isVisible());
        QVERIFY(window->findChildren<QWidget*>().isEmpty());
        runtime.languageStore().setSelection(AppLanguage::zhHans);
        QTest::qWait(50);
        QVERIFY(window->findChildren<QWidget*>().isEmpty());

        emit runtime.requests().requestOpenFromMenu();
        QVERIFY(window->isVisible());
        const QRect first = window->frame();
        QTRY_VERIFY(window->findChild<QLineEdit*>() != nullptr);
        auto* search = window->findChild<QLineEdit*>();
        QTRY_VERIFY(search->isVisible());
        QCOMPARE(search->placeholderText(), QStringLiteral("搜索提示词"));
        QTRY_VERIFY(!window->findChildren<PromptTileView*>().isEmpty());
        // The getting-started card above the tiles was counted before the window showed.
        settlePanel(window, env);
        QCOMPARE(window->frame(), first);
        QCOMPARE(runtime.statusController().frameRefreshCount(), 0);
    }

    // What a closed panel freed goes back to the system a moment after it closed, in one trim, and
    // the texts its tiles read are packed again.
    void theHeapIsTrimmedAndTheTextsPackedAMomentAfterThePanelCloses() {
        TestEnvironment env;
        QByteArray global = "prompts:\n";
        for (int i = 0; i < 40; ++i) {
            global += "  - id: p" + QByteArray::number(i) + "\n    title: Prompt " + QByteArray::number(i) +
                      "\n    text: Review the change " + QByteArray::number(i) + QByteArray(" in full", 8) +
                      QByteArray(120, 'x') + "\n";
        }
        env.writeFile(QStringLiteral(".orris-hollows/global.yaml"), global);
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        auto* window = dynamic_cast<IslandPanelWindow*>(runtime.statusController().panel());
        QVERIFY(window != nullptr);
        emit runtime.requests().requestOpenFromMenu();
        QTRY_VERIFY(!window->findChildren<PromptTileView*>().isEmpty());
        env.scheduler().advance(std::chrono::seconds(1));
        // The load's own trim is done.
        BackgroundWork::pool()->waitForDone();

        // The tiles read their texts since the load packed them.
        QVERIFY(PromptText::packableFootprint().unpacked > 0);
        const int before = heapTrims;
        QSignalSpy hidden(&runtime.statusController(), &StatusIslandController::panelHidden);
        emit runtime.requests().requestClose();
        env.scheduler().advance(std::chrono::seconds(1));
        QCOMPARE(hidden.count(), 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(heapTrims.load(), before);
        QTRY_COMPARE(heapTrims.load(), before + 1);
        QCOMPARE(PromptText::packableFootprint().unpacked, 0);
        QTest::qWait(1500);
        QCOMPARE(heapTrims.load(), before + 1);
    }

    void welcomeGuideDecision_data() {
        QTest::addColumn<bool>("hasWorkspaceFile");
        QTest::addColumn<std::optional<bool>>("storedFlag");
        QTest::addColumn<bool>("shown");
        QTest::newRow("fresh home") << false << std::optional<bool>() << true;
        QTest::newRow("a workspace file marks the guide done") << true << std::optional<bool>() << false;
        QTest::newRow("completed before") << false << std::optional<bool>(true) << false;
        QTest::newRow("stored false shows it at every launch") << true << std::optional<bool>(false) << true;
    }
    void welcomeGuideDecision() {
        QFETCH(bool, hasWorkspaceFile);
        QFETCH(std::optional<bool>, storedFlag);
        QFETCH(bool, shown);
        TestEnvironment env;
        if (hasWorkspaceFile) {
            env.writeFile(QStringLiteral(".orris-hollows/workspaces/mine.yaml"),
                          "workspace:\n  name: Mine\nprompts:\n  - title: A\n    text: a\n");
        }
        if (storedFlag) {
            env.defaults()->setBool(FirstRunChecklistStore::welcomeCompletedKey, *storedFlag);
        }
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(runtime.welcomeWindow() == nullptr);
        QVERIFY(launched.wait(5000));
        QCOMPARE(runtime.welcomeWindow() != nullptr && runtime.welcomeWindow()->isVisible(), shown);
        if (!storedFlag) {
            QCOMPARE(env.defaults()->boolValue(FirstRunChecklistStore::welcomeCompletedKey),
                     hasWorkspaceFile ? std::optional<bool>(true) : std::nullopt);
        }
    }

    void welcomeGuideEndsOnceWhicheverWayItCloses() {
        TestEnvironment env;
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        runtime.start();
        QSignalSpy manager(&runtime.requests(), &RequestBus::requestOpenWorkspaceManager);
        QSignalSpy panel(&runtime.requests(), &RequestBus::requestOpenFromMenu);
        emit runtime.requests().requestOpenWelcomeGuide();
        FirstRunWelcomeView* window = runtime.welcomeWindow();
        QVERIFY(window != nullptr && window->isVisible());
        QCOMPARE(window->size(), FirstRunWelcomeView::contentSize);

        // The close box counts as finishing the guide.
        window->close();
        QCOMPARE(env.defaults()->boolValue(FirstRunChecklistStore::welcomeCompletedKey), std::optional<bool>(true));
        QVERIFY(!runtime.firstRunChecklistStore().shouldPresentWelcome());
        QCOMPARE(manager.count(), 0);

        // Reopened, the same window; its create button finishes the guide, then opens the manager.
        env.defaults()->remove(FirstRunChecklistStore::welcomeCompletedKey);
        emit runtime.requests().requestOpenWelcomeGuide();
        QCOMPARE(runtime.welcomeWindow(), window);
        QVERIFY(runtime.firstRunChecklistStore().shouldPresentWelcome());
        const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
        QPushButton* create = nullptr;
        for (QPushButton* button : buttons) {
            if (button->isDefault()) {
                create = button;
            }
        }
        QVERIFY(create != nullptr);
        create->click();
        QVERIFY(!window->isVisible());
        QCOMPARE(manager.count(), 1);
        QCOMPARE(panel.count(), 0);
        QCOMPARE(env.defaults()->boolValue(FirstRunChecklistStore::welcomeCompletedKey), std::optional<bool>(true));
    }

    void threeBannersUnderTheHeaderAreNotSqueezed_data() {
        QTest::addColumn<QString>("textSize");
        QTest::addColumn<bool>("revealFailed");
        for (const char* size : {"system", "comfortable", "large"}) {
            QTest::addRow("%s", size) << QString::fromLatin1(size) << false;
            QTest::addRow("%s-after-a-failed-show-in-folder", size) << QString::fromLatin1(size) << true;
        }
    }

    // Every banner's text and actions stay whole at every text size: the panel grows to its
    // maximum height, and what does not fit then scrolls.
    void threeBannersUnderTheHeaderAreNotSqueezed() {
        QFETCH(QString, textSize);
        QFETCH(bool, revealFailed);
        // A terminal in a project with an untrusted file, no workspace bound, a malformed
        // workspace file: the unbound banner, the trust banner and the issue banner all show.
        TestEnvironment env;
        env.defaults()->setBool(ContextDetector::automaticMatchingEnabledKey, true);
        env.defaults()->setBool(FirstRunChecklistStore::welcomeCompletedKey, true);
        env.defaults()->setString(TextSizeStore::key, textSize);
        env.writeFile(QStringLiteral(".orris-hollows/workspaces/broken.yaml"), "workspace: [unclosed\n  - :\n");
        env.writeFile(QStringLiteral("shop/.orris-hollows.yaml"),
                      "workspace:\n  name: Shop\nprompts:\n  - id: s1\n    title: Check\n    text: Check\n");
        RuntimePlatform platform = fakeRuntimePlatform();
        platform.reduceMotion = [] { return true; };
        platform.contextPlatform.frontmostApplicationProvider = [] {
            return ContextDetector::FrontmostApplication{QStringLiteral("Terminal"), std::nullopt};
        };
        platform.contextPlatform.windowTitleReader = [] {
            return ContextDetector::WindowTitleRead{QStringLiteral("user@host: ~/shop")};
        };
        Runtime runtime(env.environment(), std::move(platform));
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        runtime.contextDetector().refresh(true);
        QTRY_VERIFY(runtime.contextDetector().currentContext().workspacePath.has_value());

        emit runtime.requests().requestOpenFromMenu();
        auto* window = dynamic_cast<IslandPanelWindow*>(runtime.statusController().panel());
        QVERIFY(window != nullptr && window->isVisible());
        const auto settle = [&] { settlePanel(window, env); };
        settle();
        QWidget* unbound = window->findChild<QWidget*>(QStringLiteral("unboundBanner"));
        auto* trust = window->findChild<ProjectConfigTrustBanner*>();
        const QList<ConfigIssueBanner*> issues = window->findChildren<ConfigIssueBanner*>();
        QVERIFY(unbound != nullptr && unbound->isVisible());
        QVERIFY(trust != nullptr && trust->isVisible());
        QCOMPARE(issues.size(), 1);
        QVERIFY(issues.first()->isVisible());
        if (revealFailed) {
            // As the banner words a folder that could not be shown.
            auto* note = issues.first()->findChild<QLabel*>(QStringLiteral("configIssueRevealFailure"));
            QVERIFY(note != nullptr);
            note->setText(L10n::string(L10N("config.issue.reveal.failed"), AppLanguage::english,
                                       QStringLiteral("~/.orris-hollows/workspaces")));
            note->show();
            settle();
        }

        const QString where = QTest::currentDataTag();
        for (const QWidget* line : {unbound, static_cast<QWidget*>(trust), static_cast<QWidget*>(issues.first())}) {
            QVERIFY2(line->height() >= unsqueezedHeight(line), qPrintable(QStringLiteral("%1 is %2 high, needs %3")
                                                                              .arg(line->objectName())
                                                                              .arg(line->height())
                                                                              .arg(unsqueezedHeight(line))));
            // Every line of every text and every action whole, inside the banner.
            for (const QLabel* label : line->findChildren<QLabel*>()) {
                if (label->isVisibleTo(line) && label->wordWrap()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));
                }
            }
            for (const QAbstractButton* button : line->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(line)) {
                    continue;
                }
                const QRect inBanner(button->mapTo(line, QPoint(0, 0)), button->size());
                QVERIFY2(line->rect().contains(inBanner), qPrintable(button->objectName() + QLatin1Char(' ') + where));
                if (const auto* brand = qobject_cast<const BrandButton*>(button)) {
                    QVERIFY2(brand->shownTitle() == brand->text(), qPrintable(brand->shownTitle()));
                } else {
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
                }
            }
        }
        QWidget* header = window->findChild<QWidget*>(QStringLiteral("contextHeader"));
        QVERIFY(header != nullptr);
        QVERIFY(header->height() >= unsqueezedHeight(header));
        // The prompt stage keeps room for a row of tiles under the banners; when the panel, at its
        // highest, still has too little room, the content scrolls.
        QWidget* stage = window->findChild<QWidget*>(QStringLiteral("promptStage"));
        QVERIFY(stage != nullptr);
        QVERIFY2(stage->height() >= 116, qPrintable(QString::number(stage->height())));
        auto* content = window->findChild<QScrollArea*>(QStringLiteral("panelContentScroll"));
        QVERIFY(content != nullptr);
        const int overflow = content->verticalScrollBar()->maximum();
        // At the default size the three fit; grown by the note, at the largest size, they do not.
        if (textSize == QStringLiteral("system") && !revealFailed) {
            QCOMPARE(overflow, 0);
        }
        if (textSize == QStringLiteral("large") && revealFailed) {
            QVERIFY(overflow > 0);
        }
        // One scroll bar shows, whichever part scrolls, in the margin beside the content: the lines
        // of the panel keep their width, and their trailing edges line up with the toolbar's.
        QList<const QScrollBar*> bars;
        for (const QScrollBar* bar : window->findChildren<QScrollBar*>()) {
            if (bar->isVisible()) {
                bars.append(bar);
            }
        }
        QVERIFY2(bars.size() <= 1, qPrintable(QString::number(bars.size()) + QStringLiteral(" scroll bars")));
        if (overflow > 0) {
            QCOMPARE(window->height(), runtime.statusController().maximumAvailablePanelHeight());
            QCOMPARE(bars.size(), 1);
        }
        const auto trailingEdge = [window](const QWidget* widget) {
            return widget->mapTo(window, QPoint(widget->width(), 0)).x();
        };
        auto* importButton = window->findChild<QWidget*>(QStringLiteral("importButton"));
        QVERIFY(importButton != nullptr);
        const int edge = trailingEdge(importButton);
        QList<const QWidget*> lines = {window->findChild<QWidget*>(QStringLiteral("debugToggle")),
                                       unbound,
                                       trust,
                                       issues.first(),
                                       window->findChild<QWidget*>(QStringLiteral("searchIsland")),
                                       window->findChild<WorkspacePickerView*>(),
                                       window->findChild<QWidget*>(QStringLiteral("firstRunChecklistCard"))};
        for (const QWidget* line : lines) {
            QVERIFY(line != nullptr && line->isVisible());
            QVERIFY2(trailingEdge(line) == edge,
                     qPrintable(QStringLiteral("%1 ends at %2, the toolbar at %3")
                                    .arg(QString::fromLatin1(line->metaObject()->className()) + QLatin1Char(' ') +
                                         line->objectName())
                                    .arg(trailingEdge(line))
                                    .arg(edge)));
        }
        for (const QScrollBar* bar : bars) {
            QVERIFY2(bar->mapTo(window, QPoint(0, 0)).x() >= edge, "the scroll bar stands over the content");
        }
    }

    void gettingStartedCardLeavesTheFirstTilesInView() {
        // A fresh library with the getting-started card above its prompts: the first row of
        // tiles is in view without scrolling.
        TestEnvironment env;
        env.defaults()->setBool(FirstRunChecklistStore::welcomeCompletedKey, true);
        env.writeFile(QStringLiteral(".orris-hollows/global.yaml"),
                      "prompts:\n  - id: a\n    title: First\n    text: One\n"
                      "  - id: b\n    title: Second\n    text: Two\n");
        RuntimePlatform platform = fakeRuntimePlatform();
        platform.reduceMotion = [] { return true; };
        Runtime runtime(env.environment(), std::move(platform));
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));

        emit runtime.requests().requestOpenFromMenu();
        auto* window = dynamic_cast<IslandPanelWindow*>(runtime.statusController().panel());
        QVERIFY(window != nullptr && window->isVisible());
        settlePanel(window, env);

        QWidget* card = window->findChild<QWidget*>(QStringLiteral("firstRunChecklistCard"));
        QVERIFY(card != nullptr && card->isVisible());
        auto* stage = window->findChild<QScrollArea*>(QStringLiteral("promptStage"));
        QVERIFY(stage != nullptr);
        const QList<PromptTileView*> tiles = window->findChildren<PromptTileView*>();
        QVERIFY(!tiles.isEmpty());
        const QRect viewport = stage->viewport()->rect();
        for (const PromptTileView* tile : tiles) {
            const QRect shown(tile->mapTo(stage->viewport(), QPoint(0, 0)), tile->size());
            QVERIFY2(viewport.contains(shown), qPrintable(QStringLiteral("tile at %1,%2 %3x%4 outside %5 high")
                                                              .arg(shown.x())
                                                              .arg(shown.y())
                                                              .arg(shown.width())
                                                              .arg(shown.height())
                                                              .arg(viewport.height())));
        }
    }

    void settingsWindowIsKeptAfterClosing() {
        TestEnvironment env;
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        runtime.start();
        QVERIFY(runtime.settingsWindow() == nullptr);
        emit runtime.requests().requestOpenSettings();
        QWidget* first = runtime.settingsWindow();
        QVERIFY(first != nullptr && first->isVisible());
        QCOMPARE(first->size(), QSize(760, 640));
        first->close();
        emit runtime.requests().requestOpenSettings();
        QCOMPARE(runtime.settingsWindow(), first);
        QVERIFY(first->isVisible());
    }

    void languageChangeRetitlesOnlyOpenWindowsInALaterTurn() {
        TestEnvironment env;
        env.setPreferredLanguages({QStringLiteral("en-US")});
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        runtime.start();
        emit runtime.requests().requestOpenSettings();
        QCOMPARE(runtime.settingsWindow()->windowTitle(), QStringLiteral("Orris Hollows Settings"));
        runtime.languageStore().setSelection(AppLanguage::zhHans);
        QCOMPARE(runtime.settingsWindow()->windowTitle(), QStringLiteral("Orris Hollows Settings"));
        QTRY_COMPARE(runtime.settingsWindow()->windowTitle(), QStringLiteral("Orris Hollows 设置"));
        QVERIFY(runtime.workspaceManagerWindow() == nullptr);
        emit runtime.requests().requestOpenWorkspaceManager(std::nullopt);
        QCOMPARE(runtime.workspaceManagerWindow()->windowTitle(), QStringLiteral("工作区管理"));
    }

    void qtsOwnTextsFollowTheInterfaceLanguage() {
        // The standard menu of a text field, the buttons of Qt's dialogs: Qt's own translation.
        const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
        TestEnvironment env;
        env.setPreferredLanguages({QStringLiteral("zh-Hans-CN")});
        {
            Runtime runtime(env.environment(), fakeRuntimePlatform());
            // Read off the main thread, it is installed a moment later.
            QTRY_COMPARE(undo(), QStringLiteral("撤消(&U)"));
            runtime.languageStore().setSelection(AppLanguage::english);
            QCOMPARE(undo(), QStringLiteral("&Undo"));
            runtime.languageStore().setSelection(AppLanguage::system);
            QTRY_COMPARE(undo(), QStringLiteral("撤消(&U)"));
        }
        QCOMPARE(undo(), QStringLiteral("&Undo"));
    }

    void settingsFileIsTheUsersAlone() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("orris-hollows"));
        const QString file = folder + QStringLiteral("/settings.ini");
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("[General]\n");
        existing.close();
        ::chmod(QFile::encodeName(file).constData(), 0644);

        SettingsUserDefaults defaults(file);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(file), 0600);
        defaults.setString(QStringLiteral("OrrisHollows.copySoundName.v1"), QStringLiteral("Glass"));
        defaults.sync();
        QCOMPARE(mode(file), 0600);

        const QString fresh = dir.filePath(QStringLiteral("new/orris-hollows/settings.ini"));
        SettingsUserDefaults created(fresh);
        created.setBool(QStringLiteral("OrrisHollows.hoverOpenEnabled.v1"), true);
        created.sync();
        QCOMPARE(mode(fresh), 0600);
        QCOMPARE(mode(QFileInfo(fresh).absolutePath()), 0700);
    }

    void secondInstanceHandsOverItsRequest() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.socket"));
        SingleInstance first(path);
        QVERIFY(!first.sendToRunningInstance("show", 200));
        QVERIFY(first.listen());
        QSignalSpy received(&first, &SingleInstance::requestReceived);

        // The second launch blocks while it waits for the answer, as a separate process would.
        QThread* thread = QThread::create([path] {
            SingleInstance second(path);
            QVERIFY(second.sendToRunningInstance("toggle", 3000));
        });
        thread->start();
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArrayLiteral("toggle"));
        QVERIFY(thread->wait(5000));
        delete thread;
    }

    void staleSocketIsReplaced() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.socket"));
        // A crash leaves the socket file; nobody listens on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        SingleInstance instance(path);
        QVERIFY(!instance.sendToRunningInstance("show", 200));
        QVERIFY(instance.listen());
    }

    // What stands at the socket's place and is not a socket stays, and listening says it failed.
    void aFolderAtTheSocketPathIsAFailedListenThatIsLogged() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.socket"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("app.socket")));
        LogCapture log;
        SingleInstance instance(path);
        QVERIFY(!instance.listen());
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(log.contains("Listen for later launches failed"));
    }

    // The socket's folder must be ours and private: an open one of ours is closed, anyone else's
    // (or a link) is refused, also for a later launch, which then talks to nobody.
    void theSocketFolderIsCheckedNotAssumed() {
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ours")));
        QVERIFY(::chmod(QFile::encodeName(ours).constData(), 0777) == 0);
        QVERIFY(SingleInstance::ensurePrivateFolder(ours).ok());
        QCOMPARE(QFileInfo(ours).permissions() & 0x0077, QFileDevice::Permissions());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(ours).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));

        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(ours, link));
        QVERIFY(!SingleInstance::ensurePrivateFolder(link).ok());

        if (::geteuid() == 0) {
            // Another user's open folder, where that user could have bound our socket's name first.
            const QString theirs = dir.filePath(QStringLiteral("theirs"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("theirs")));
            QVERIFY(::chmod(QFile::encodeName(theirs).constData(), 0777) == 0);
            QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
            QVERIFY(!SingleInstance::ensurePrivateFolder(theirs).ok());
            LogCapture log;
            SingleInstance instance(theirs + QStringLiteral("/app.socket"));
            QVERIFY(!instance.listen());
            QVERIFY(log.contains("socket folder not private"));
            QVERIFY(!QFileInfo::exists(theirs + QStringLiteral("/app.socket")));
        }
    }

    // The socket's name follows the home, not the display; too long a runtime folder falls back.
    void theSocketPathBelongsToTheHome() {
        qputenv("DISPLAY", ":1");
        const QString first = SingleInstance::defaultSocketPath("/home/a/.orris-hollows");
        qputenv("DISPLAY", ":2");
        QCOMPARE(SingleInstance::defaultSocketPath("/home/a/.orris-hollows"), first);
        QVERIFY(SingleInstance::defaultSocketPath("/home/b/.orris-hollows") != first);

        QTemporaryDir dir;
        const QString longRuntime = dir.filePath(QString(90, u'r'));
        QVERIFY(QDir().mkpath(longRuntime));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longRuntime));
        const QString fallback = SingleInstance::defaultSocketPath("/home/a/.orris-hollows");
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY2(!fallback.startsWith(longRuntime), qPrintable(fallback));
        QVERIFY(QFile::encodeName(fallback).size() < 108);
    }

    // The settings file refused at start, or at a write while the app runs: the panel's issues
    // name it and say why, and the setting changed meanwhile holds in memory.
    void aRefusedSettingsFileIsNamedInThePanel_data() {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<PromptConfigIssueKind>("issue");
        QTest::newRow("too large at start") << true << PromptConfigIssueKind::oversizedSettingsFile;
        QTest::newRow("a pipe while running") << false << PromptConfigIssueKind::refusedSettingsFile;
        QTest::newRow("a link to a shell profile at start") << true << PromptConfigIssueKind::foreignSettingsFile;
        QTest::newRow("a link to a shell profile while running") << false << PromptConfigIssueKind::foreignSettingsFile;
    }
    void aRefusedSettingsFileIsNamedInThePanel() {
        QFETCH(bool, atStart);
        QFETCH(PromptConfigIssueKind, issue);
        TestEnvironment env(TestEnvironment::Settings::iniFile);
        const QString file = env.settingsFile();
        // The user's own file, which a link at the settings file points to.
        const bool linked = issue == PromptConfigIssueKind::foreignSettingsFile;
        const QByteArray profile = foreignFiles().first().second;
        const QString theirs = env.writeFile(QStringLiteral(".bashrc"), profile);
        const auto linkSettings = [&] {
            return QFile::link(theirs, file + QStringLiteral(".new")) &&
                   ::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                            QFile::encodeName(file).constData()) == 0;
        };
        const auto refusedIssues = [&](const Runtime& runtime) {
            QList<PromptConfigIssue> found;
            for (const PromptConfigIssue& each : runtime.promptStore().configIssues()) {
                if (each.fileURL == file) {
                    found << each;
                }
            }
            return found;
        };
        if (atStart && linked) {
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()) && linkSettings());
            env.environment().defaults = std::make_shared<SettingsUserDefaults>(file);
        } else if (atStart) {
            QFile large(file);
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(SettingsUserDefaults::maximumBytes + 1));
            large.close();
            env.environment().defaults = std::make_shared<SettingsUserDefaults>(file);
        }
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        if (!atStart) {
            QVERIFY(refusedIssues(runtime).isEmpty());
            if (linked) {
                QVERIFY(linkSettings());
            } else {
                QVERIFY(QFile::remove(file));
                QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
            }
        }
        runtime.promptStore().setSortMode(PromptSortMode::frequent);
        QTRY_COMPARE(refusedIssues(runtime).size(), 1);
        QCOMPARE(refusedIssues(runtime).first().kind, issue);
        QCOMPARE(env.defaults()->stringValue(QStringLiteral("OrrisHollows.promptSortMode.v1")),
                 std::optional<QString>(QStringLiteral("frequent")));
        if (linked) {
            QCOMPARE(QFile::symLinkTarget(file), theirs);
            QCOMPARE(env.readFile(QStringLiteral(".bashrc")), profile);
        } else {
            QCOMPARE(QFileInfo(file).isFile(), atStart);
        }
    }

    // A settings file with a value nested too deep to read: the app starts with the file's other
    // settings, and the panel's issues name the copy kept beside the file, which stays as it was.
    void aSettingsFileWithAnUnreadableValueIsNamedByItsCopy() {
        TestEnvironment env(TestEnvironment::Settings::iniFile);
        const QString file = env.settingsFile();
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QByteArray content = "[General]\nOrrisHollows.promptSortMode.v1=frequent\nnested=@Variant(";
        for (int level = 0; level < 60000; ++level) {
            content += "\\0\\0\\0)"; // a QVariant (41) inside
        }
        content += "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n";
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly) && written.write(content) == content.size());
        written.close();
        env.environment().defaults = std::make_shared<SettingsUserDefaults>(file);
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        QCOMPARE(runtime.promptStore().sortMode(), PromptSortMode::frequent);
        QList<PromptConfigIssue> kept;
        for (const PromptConfigIssue& each : runtime.promptStore().configIssues()) {
            if (each.kind == PromptConfigIssueKind::keptSettingsCopy) {
                kept << each;
            }
        }
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().fileURL.startsWith(file + QStringLiteral(".unreadable-")),
                 qPrintable(kept.first().fileURL));
        QFile copy(kept.first().fileURL);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), content);
    }

    // The usage file made a link to a file of something else, before the start or while the app
    // runs: a copy is counted in memory, the panel's issues name the file, and that file is left
    // byte for byte as it was.
    void aLinkedUsageFileOfSomethingElseIsNamedInThePanel_data() {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("at start") << true;
        QTest::newRow("while running") << false;
    }
    void aLinkedUsageFileOfSomethingElseIsNamedInThePanel() {
        QFETCH(bool, atStart);
        TestEnvironment env;
        env.writeFile(QStringLiteral(".orris-hollows/global.yaml"),
                      "prompts:\n  - id: \"plain\"\n    title: \"Plain\"\n    text: \"Plain text\"\n");
        const QString file = env.dataDirectory() + QStringLiteral("/prompt-usage.json");
        const QByteArray theirsContent = foreignFiles().at(3).second;
        const QString theirs = env.writeFile(QStringLiteral("other-program.json"), theirsContent);
        const auto linkUsage = [&] {
            return QFile::link(theirs, file + QStringLiteral(".new")) &&
                   ::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                            QFile::encodeName(file).constData()) == 0;
        };
        if (atStart) {
            QVERIFY(linkUsage());
        }
        const auto usageIssues = [&](const Runtime& runtime) {
            QList<PromptConfigIssueKind> found;
            for (const PromptConfigIssue& each : runtime.promptStore().configIssues()) {
                if (each.fileURL == file) {
                    found << each.kind;
                }
            }
            return found;
        };
        Runtime runtime(env.environment(), fakeRuntimePlatform());
        QSignalSpy launched(&runtime, &Runtime::launched);
        runtime.start();
        QVERIFY(launched.wait(5000));
        if (!atStart) {
            QVERIFY(usageIssues(runtime).isEmpty());
            QVERIFY(linkUsage());
        }
        PromptUsageStore& usage = runtime.promptStore().usageStore();
        usage.recordSuccessfulCopy(QStringLiteral("plain"), QDateTime::currentDateTimeUtc());
        usage.waitForWrites();
        QTRY_COMPARE(usageIssues(runtime), QList<PromptConfigIssueKind>{PromptConfigIssueKind::foreignUsageFile});
        QCOMPARE(usage.records().value(QStringLiteral("plain")).successfulCopyCount, 1);
        // A reload keeps the issue.
        const QFuture<void> reloaded = runtime.promptStore().reloadAndWait();
        QTRY_VERIFY_WITH_TIMEOUT(reloaded.isFinished(), 10000);
        QCOMPARE(usageIssues(runtime), QList<PromptConfigIssueKind>{PromptConfigIssueKind::foreignUsageFile});
        runtime.shutDown();
        QCOMPARE(QFile::symLinkTarget(file), theirs);
        QCOMPARE(env.readFile(QStringLiteral("other-program.json")), theirsContent);
    }

    // A lock that cannot be taken is not another instance: it is said once (the log and an issue
    // naming the lock), and the stand-in lock beside the socket keeps one instance per home.
    void anUnlockableDataFolderIsToldApartAndSaidOnce() {
        TestEnvironment env;
        const QString dataFolder = env.dataDirectory();
        QVERIFY(QDir().mkpath(InstanceLock::lockFilePath(dataFolder)));
        LogCapture log;
        QCOMPARE(InstanceLock::tryAcquire(dataFolder), InstanceLock::Outcome::unavailable);
        {
            Runtime runtime(env.environment(), fakeRuntimePlatform());
            QSignalSpy launched(&runtime, &Runtime::launched);
            runtime.start();
            QVERIFY(launched.wait(5000));
            const QList<PromptConfigIssue> issues = runtime.promptStore().configIssues();
            QCOMPARE(issues.size(), 1);
            QCOMPARE(issues.first().kind, PromptConfigIssueKind::unlockedDataFolder);
            QCOMPARE(issues.first().fileURL, InstanceLock::lockFilePath(dataFolder));
            // A reload keeps it.
            const QFuture<void> reloaded = runtime.promptStore().reloadAndWait();
            QTRY_VERIFY_WITH_TIMEOUT(reloaded.isFinished(), 10000);
            QCOMPARE(runtime.promptStore().configIssues().size(), 1);
        }
        QCOMPARE(log.lines().filter("Open instance lock failed").size(), 1);
        QCOMPARE(log.lines().filter("Data folder cannot be locked").size(), 1);
        QVERIFY(!log.contains("another instance"));

        QTemporaryDir sockets;
        SingleInstance instance(sockets.filePath(QStringLiteral("orris-hollows-test.socket")));
        BackgroundWork::pool()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        int go[2];
        QVERIFY(::pipe(go) == 0);
        // Forked before this process claims, so that the child's claim is its own.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            char byte = 0;
            [[maybe_unused]] ssize_t got = ::read(go[0], &byte, 1);
            ::_exit(instance.claim() == InstanceLock::Outcome::heldElsewhere ? 0 : 1);
        }
        ::close(go[0]);
        QCOMPARE(instance.claim(), InstanceLock::Outcome::held);
        ::close(go[1]);
        int status = -1;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Of many processes started at once for one home, exactly one takes the instance lock, and it
    // keeps it until it ends.
    void oneOfManySimultaneousStartsHoldsTheLock() {
        QTemporaryDir home;
        const QString dataFolder = home.filePath(QStringLiteral(".orris-hollows"));
        constexpr int starts = 30;
        int results[2];
        int go[2];
        QVERIFY(::pipe(results) == 0 && ::pipe(go) == 0);
        // A child of fork() has only the forking thread: a pool thread of an earlier test that was
        // ending at that moment could leave a lock (the allocator's) held in the child for ever.
        BackgroundWork::pool()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QList<pid_t> children;
        for (int i = 0; i < starts; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(results[0]);
                ::close(go[1]);
                char byte = 0;
                [[maybe_unused]] ssize_t got = ::read(go[0], &byte, 1); // all start together
                const char held = InstanceLock::acquire(dataFolder) ? 'y' : 'n';
                [[maybe_unused]] ssize_t written = ::write(results[1], &held, 1);
                ::pause();
                ::_exit(0);
            }
            children.append(child);
        }
        ::close(results[1]);
        ::close(go[0]);
        ::close(go[1]); // end of file wakes every child at once
        QByteArray answers;
        char buffer[64];
        while (answers.size() < starts) {
            const ssize_t got = ::read(results[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            answers.append(buffer, got);
        }
        QCOMPARE(answers.count('y'), 1);
        QCOMPARE(answers.count('n'), starts - 1);
        QCOMPARE(InstanceLock::tryAcquire(dataFolder), InstanceLock::Outcome::heldElsewhere);
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(results[0]);
        // The holder's end lets go of the lock.
        QCOMPARE(InstanceLock::tryAcquire(dataFolder), InstanceLock::Outcome::held);
    }
};

QTEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
