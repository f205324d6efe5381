/*
 * Checks that the panel makes no file-system call on its main thread below the test's home folder
 * while it follows context changes and copies a prompt. The program defines the C library's path
 * functions itself. Each records the call through note and forwards it to the next definition,
 * found by dlsym. FileCallCount sets the watched folder and the list to fill, and stop clears
 * both. The Harness builds a panel over real files before counting starts, so setup calls are not
 * counted, and a second test shows that main-thread calls are seen.
 */
#include "FakeClipboard.h"
#include "FakePromptCopySound.h"
#include "TestEnvironment.h"

#include "context/ContextDetector.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "panel/island/IslandMorphState.h"
#include "panel/PanelViewModel.h"
#include "services/RequestBus.h"
#include "store/PromptCopySoundPlayer.h"
#include "store/PromptStore.h"
#include "store/PromptVariableValueStore.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// The file calls of this process are counted here: the program defines the C library's path
// calls itself, so that the libraries it loads (Qt's among them) call these, which count a call
// of the main thread on a path below the watched folder and pass every call on.
namespace {

// Read by every interposed call on any thread, hence atomic; note returns at once while it is
// false.
std::atomic<bool> counting{false};
// The prefix a path must start with to be recorded; FileCallCount fills it with a truncated,
// null-terminated copy of its folder.
char watchedFolder[4096] = {};
QMutex callsLock;
// Points at the live FileCallCount's list, or is null; written under callsLock and read by note
// under it.
QStringList* calls = nullptr;

// Records only while counting, for a non-null path, on the main thread (whose thread id equals the
// process id on Linux), once a folder is set and only for paths whose text starts with it. The
// pointer is checked again under the lock, because stop may clear it after the checks above.
void note(const char* function, const char* path) {
    if (!counting.load() || path == nullptr || gettid() != getpid() || watchedFolder[0] == '\0' ||
        std::strncmp(path, watchedFolder, std::strlen(watchedFolder)) != 0) {
        return;
    }
    const QMutexLocker lock(&callsLock);
    if (calls != nullptr) {
        calls->append(QString::fromLatin1(function) + QLatin1Char(' ') + QString::fromLocal8Bit(path));
    }
}

// RTLD_NEXT finds the same symbol in the next object after this program, so each interposed
// function reaches the library's own definition.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument is passed only when O_CREAT or O_TMPFILE asks for a new file. Reading it
// otherwise would read an argument never given, so 0 is used.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

// Resolves the real function once per interposed function, through a function-local static, then
// calls it with the given arguments and returns its result unchanged.
#define ORRIS_PASS_ON(name, signature, ...)                                                                            \
    static auto real = next<signature>(#name);                                                                         \
    return real(__VA_ARGS__)

extern "C" {

// Each of these records the path first and then forwards, so the caller gets the real function's
// result.
int stat(const char* path, struct stat* buffer) {
    note("stat", path);
    ORRIS_PASS_ON(stat, int (*)(const char*, struct stat*), path, buffer);
}
int stat64(const char* path, struct stat64* buffer) {
    note("stat64", path);
    ORRIS_PASS_ON(stat64, int (*)(const char*, struct stat64*), path, buffer);
}
int lstat(const char* path, struct stat* buffer) {
    note("lstat", path);
    ORRIS_PASS_ON(lstat, int (*)(const char*, struct stat*), path, buffer);
}
int lstat64(const char* path, struct stat64* buffer) {
    note("lstat64", path);
    ORRIS_PASS_ON(lstat64, int (*)(const char*, struct stat64*), path, buffer);
}
// In the *at forms the path is compared as given, without its directory descriptor, so only paths
// whose text starts with the folder match.
int fstatat(int directory, const char* path, struct stat* buffer, int flags) {
    note("fstatat", path);
    ORRIS_PASS_ON(fstatat, int (*)(int, const char*, struct stat*, int), directory, path, buffer, flags);
}
int fstatat64(int directory, const char* path, struct stat64* buffer, int flags) {
    note("fstatat64", path);
    ORRIS_PASS_ON(fstatat64, int (*)(int, const char*, struct stat64*, int), directory, path, buffer, flags);
}
int statx(int directory, const char* path, int flags, unsigned int mask, struct statx* buffer) {
    note("statx", path);
    ORRIS_PASS_ON(statx, int (*)(int, const char*, int, unsigned int, struct statx*), directory, path, flags, mask,
                  buffer);
}
ssize_t readlink(const char* path, char* buffer, size_t size) {
    note("readlink", path);
    ORRIS_PASS_ON(readlink, ssize_t(*)(const char*, char*, size_t), path, buffer, size);
}
ssize_t readlinkat(int directory, const char* path, char* buffer, size_t size) {
    note("readlinkat", path);
    ORRIS_PASS_ON(readlinkat, ssize_t(*)(int, const char*, char*, size_t), directory, path, buffer, size);
}
char* realpath(const char* path, char* resolved) {
    note("realpath", path);
    ORRIS_PASS_ON(realpath, char* (*)(const char*, char*), path, resolved);
}
int access(const char* path, int mode) {
    note("access", path);
    ORRIS_PASS_ON(access, int (*)(const char*, int), path, mode);
}
int faccessat(int directory, const char* path, int mode, int flags) {
    note("faccessat", path);
    ORRIS_PASS_ON(faccessat, int (*)(int, const char*, int, int), directory, path, mode, flags);
}
// The mode is taken from the variable arguments before recording and is always passed on; open
// reads it only for O_CREAT or O_TMPFILE.
int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("open", path);
    ORRIS_PASS_ON(open, int (*)(const char*, int, ...), path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("open64", path);
    ORRIS_PASS_ON(open64, int (*)(const char*, int, ...), path, flags, mode);
}
int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("openat", path);
    ORRIS_PASS_ON(openat, int (*)(int, const char*, int, ...), directory, path, flags, mode);
}
int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("openat64", path);
    ORRIS_PASS_ON(openat64, int (*)(int, const char*, int, ...), directory, path, flags, mode);
}

} // extern "C"

namespace {

// The file calls of the main thread below `folder` from construction to the end.
class FileCallCount {
public:
    // Copies the folder first, then publishes the list under the lock, and turns counting on last,
    // so no call is recorded before the list is in place.
    explicit FileCallCount(const QString& folder) {
        const QByteArray path = QFile::encodeName(folder);
        qstrncpy(watchedFolder, path.constData(), sizeof(watchedFolder));
        const QMutexLocker lock(&callsLock);
        calls = &m_calls;
        counting = true;
    }
    // Stops counting if the test did not, so no later call writes into a destroyed list.
    ~FileCallCount() { stop(); }
    // Turns counting off before clearing the pointer under the lock, so a note already past its
    // checks either finishes appending or finds null. Returns a copy of what was recorded, and
    // calling it twice is harmless.
    QStringList stop() {
        counting = false;
        const QMutexLocker lock(&callsLock);
        calls = nullptr;
        return m_calls;
    }

private:
    QStringList m_calls;
};

// A panel over a temporary home with real files and automatic matching: a workspace matches a
// folder through a symbolic link, and a trusted project file sits in another folder.
struct Harness {
    // Declared first, so it is built before and destroyed after every member that uses its
    // defaults, environment, scheduler or clock. model is declared last and is destroyed first.
    TestEnvironment env;
    AppLanguageStore languages{env.defaults(), [] { return QStringList{"en-US"}; }};
    std::unique_ptr<PromptStore> store;
    ContextDetector detector{env.environment(), [] { return QStringList(); },
                             ContextDetector::Platform{.startsTimer = false}};
    ShortcutSettingsStore shortcuts{env.defaults(), [] { return AppLanguage::english; }};
    RequestBus requests;
    IslandMorphState morph{env.environment().scheduler};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSoundBoard> sounds = FakeSoundBoard::make();
    PromptCopySoundPlayer player{4, sounds->factory()};
    PromptVariableValueStore values{env.environment()};
    std::unique_ptr<PanelViewModel> model;

    // Writes the global, workspace and project files, and makes ~/site a link to ~/real/site, the
    // workspace's match path. Only then does it load the store, wait up to 5 s for its content,
    // trust the project file and build the model.
    Harness() {
        env.defaults()->setBool(PromptStore::advancedAutomaticMatchingEnabledKey, true);
        env.writeFile(".orris-hollows/global.yaml",
                      "prompts:\n  - id: v\n    title: Review\n    text: \"Review {{file}} please\"\n");
        env.writeFile(".orris-hollows/workspaces/site.yaml", "workspace:\n  name: \"Site\"\n  match_paths:\n"
                                                             "    - \"~/real/site\"\n\nprompts:\n"
                                                             "  - id: \"s1\"\n    title: \"Site\"\n"
                                                             "    text: \"Site prompt\"\n");
        env.writeFile("shop/.orris-hollows.yaml",
                      "workspace:\n  name: \"Shop\"\n\nprompts:\n  - id: \"p1\"\n    title: \"Shop\"\n"
                      "    text: \"Shop prompt\"\n");
        QDir(env.home()).mkpath("real/site/app");
        QDir(env.home()).mkpath("shop/src");
        QFile::link(env.home() + "/real/site", env.home() + "/site");
        store = std::make_unique<PromptStore>(
            env.environment(), [] { return AppLanguage::english; }, false);
        // The spy exists before reload, so a signal emitted during reload is not missed.
        QSignalSpy content(store.get(), &PromptStore::contentChanged);
        store->reload();
        content.wait(5000);
        store->trustProjectConfig(env.home() + "/shop/.orris-hollows.yaml");
        model = std::make_unique<PanelViewModel>(PanelViewModel::Dependencies{*store,
                                                                              detector,
                                                                              shortcuts,
                                                                              morph,
                                                                              languages,
                                                                              requests,
                                                                              PromptActionService(clipboard),
                                                                              player,
                                                                              values,
                                                                              env.defaults(),
                                                                              env.environment().scheduler,
                                                                              env.environment().clock,
                                                                              {},
                                                                              {},
                                                                              {},
                                                                              [] { return false; }});
    }

    // A terminal context in the given folder, as the detector would report it from a terminal's
    // directory.
    static AgentContext terminalIn(const QString& folder) {
        AgentContext context;
        context.agent = AgentType::terminal;
        context.frontmostAppName = "Terminal";
        context.workspacePath = folder;
        context.detectionSource = ContextDetectionSource::terminalDirectory;
        return context;
    }

    // Empty when the snapshot has no active workspace.
    QString workspaceShown() const {
        return model->snapshot().activeWorkspace ? model->snapshot().activeWorkspace->id : QString();
    }
};

} // namespace

class PanelFileCallsTest : public QObject {
    Q_OBJECT

private slots:
    // The panel follows a context into a folder reached through a link, then into a project with a
    // trusted project file, and copies a prompt with a variable: what the disk says is found off
    // the main thread, which makes no file call below the home folder meanwhile.
    void theMainThreadMakesNoFileCallForAContextChangeOrACopy() {
        // The Harness and its file work finish before the count starts, and the store has already
        // resolved the files for the unknown context.
        Harness h;
        QVERIFY(h.store->contextFilesKnown(AgentContext::unknown()));
        FileCallCount count(h.env.home());

        // ~/site/app reaches the site workspace only through the link; QTRY_COMPARE lets the
        // off-thread lookup finish.
        h.morph.setPinnedContext(Harness::terminalIn(h.env.home() + "/site/app"));
        QTRY_COMPARE(h.workspaceShown(), QString("site"));
        h.morph.setPinnedContext(Harness::terminalIn(h.env.home() + "/shop/src"));
        // The shop folder matches through its trusted project file, which shows the global prompt
        // v together with the project's p1.
        QTRY_COMPARE(h.model->snapshot().matchDetails.detectionSource, ContextDetectionSource::projectConfig);
        QCOMPARE(h.model->snapshot().visiblePromptIDs(), (QStringList{"v", "p1"}));
        // Opening asks the disk again.
        QSignalSpy resolved(h.store.get(), &PromptStore::contextFilesResolved);
        // Opening and appearing ask for the context files again. The test waits for that answer,
        // then lets the scheduler run 320 ms of pending work.
        h.morph.open(false);
        h.model->appeared();
        QVERIFY(resolved.wait(5000));
        h.env.scheduler().advance(320ms);

        // The prompt has a {{file}} variable, so copying opens the variable form; confirming fills
        // it in, copies the result and remembers the value.
        h.model->select("v");
        h.model->copySelectedPrompt();
        QCOMPARE(h.model->openSheet(), PanelViewModel::Sheet::variableForm);
        h.model->confirmVariables({{"file", "main.cpp"}});
        QCOMPARE(h.clipboard->content, QString("Review main.cpp please"));
        QCOMPARE(h.values.value("file"), std::optional<QString>("main.cpp"));

        // Any recorded call is printed, one per line, in the failure message.
        const QStringList made = count.stop();
        QVERIFY2(made.isEmpty(), qPrintable(made.join(QLatin1Char('\n'))));
    }

    // The count sees what the main thread does: without it the test above could not fail.
    void theCountSeesTheMainThreadsCalls() {
        // The path calls made through QFileInfo on the main thread must appear in the list;
        // otherwise the first test's empty list would prove nothing.
        TestEnvironment env;
        QDir(env.home()).mkpath("folder");
        FileCallCount count(env.home());
        QVERIFY(QFileInfo(env.home() + "/folder").isDir());
        QVERIFY(!QFileInfo(env.home() + "/folder").canonicalFilePath().isEmpty());
        QVERIFY(!count.stop().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PanelFileCallsTest)
#include "tst_panelfilecalls.moc"
