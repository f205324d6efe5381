/*
 * Tests that each request to open the workspace manager reuses one window but replaces its view.
 * The selection follows the request and earlier view state, such as the search text, is dropped.
 * The Runtime runs on a quiet platform made of fakes, with no screens, no reduced motion and no
 * desktop context detection.
 */
#include "FakeClipboard.h"
#include "FakeLaunchAtLoginService.h"
#include "FakeShellPorts.h"
#include "PromptStoreFileHarness.h"

#include "app/HotKeyService.h"
#include "app/Runtime.h"
#include "store/PromptStore.h"
#include "windows/manager/WorkspaceManagerView.h"

#include <QPointer>
#include <QTest>

namespace {

RuntimePlatform quietPlatform() {
    RuntimePlatform platform;
    platform.makeStatusItem = [] { return std::make_unique<FakeStatusItem>(); };
    platform.makeHotKeyService = [] {
        return std::make_unique<HotKeyService>(
            nullptr, false,
            [](const PromptKeyboardShortcut&, EventHotKeyID, HotKeyBackend::RegisterCompletion done) {
                done(0, HotKeyRef(1));
            },
            [](HotKeyRef) { return 0; });
    };
    platform.clipboard = std::make_shared<FakeClipboard>();
    platform.launchAtLogin = std::make_shared<FakeLaunchAtLoginService>();
    platform.pointerPosition = [] { return QPoint(); };
    platform.screens = [] { return QList<PanelPlacement::Screen>{}; };
    platform.reduceMotion = [] { return false; };
    platform.detectsDesktopContext = false;
    return platform;
}

} // namespace

class RuntimeWorkspaceManagerTest : public QObject {
    Q_OBJECT

private slots:
    void everyRequestBuildsAFreshManagerWithItsWorkspaceSelected() {
        PromptStoreFileHarness files;
        files.writeWorkspaceFile("alpha", "Alpha", {"a1"});
        files.writeWorkspaceFile("beta", "Beta", {"b1"});
        Runtime runtime(files.env.environment(), quietPlatform());
        // Waits because the store may load the two workspace files after the Runtime constructor
        // returns.
        QTRY_COMPARE(runtime.promptStore().workspaces().size(), 2);

        emit runtime.requests().requestOpenWorkspaceManager(QString("alpha"));
        QWidget* window = runtime.workspaceManagerWindow();
        QVERIFY(window != nullptr && window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Workspace Manager"));
        QVERIFY(window->minimumWidth() >= 940 && window->minimumHeight() >= 620);
        // A QPointer becomes null when its object is deleted, which lets the test see the first
        // view go away.
        QPointer<WorkspaceManagerView> first = window->findChild<WorkspaceManagerView*>();
        QVERIFY(first != nullptr);
        QCOMPARE(first->model().selectedWorkspaceID(), std::optional<QString>("alpha"));
        // Gives the first view state of its own, so the next view can be shown to start without
        // it.
        first->model().setWorkspaceSearch("alp");

        emit runtime.requests().requestOpenWorkspaceManager(QString("beta"));
        QCOMPARE(runtime.workspaceManagerWindow(), window);
        // The old view is already deleted when the request returns, not just hidden.
        QVERIFY(first.isNull());
        const QList<WorkspaceManagerView*> views = window->findChildren<WorkspaceManagerView*>();
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first()->model().selectedWorkspaceID(), std::optional<QString>("beta"));
        QVERIFY(views.first()->model().workspaceSearch().isEmpty());

        // A request without an ID opens the manager with no workspace selected.
        emit runtime.requests().requestOpenWorkspaceManager(std::nullopt);
        QCOMPARE(window->findChild<WorkspaceManagerView*>()->model().selectedWorkspaceID(), std::nullopt);
    }
};

QTEST_MAIN(RuntimeWorkspaceManagerTest)
#include "tst_runtimeworkspacemanager.moc"
