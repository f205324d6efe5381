/*
 * Tests the service that turns launch at login on and off by writing a desktop entry into an
 * autostart folder, both directly and through LaunchAtLoginController. Each test gets a fresh
 * TestEnvironment from init, whose home holds the autostart folder and whose write faults are
 * handed to every service built here, so ScopedWriteFault can make the service's writes fail. The
 * tests cover how the folder follows XDG_CONFIG_HOME, how the Exec value is quoted, how status is
 * read back from an entry's content, and how FIFOs, symlinks, blocked folders and failed writes
 * are handled. One test has gio launch the written entry and waits for the started script to leave
 * a marker file.
 */
#include "TestEnvironment.h"

#include "platform/SystemLaunchAtLoginService.h"
#include "services/LaunchAtLoginController.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

class SystemLaunchAtLoginServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_environment;

    // A fixed folder under the test home, passed to the service directly, so these tests do not
    // depend on XDG_CONFIG_HOME; autostartDirectory is checked on its own below.
    QString autostart() const { return m_environment->home() + "/config/autostart"; }

    // Builds a new service on each call, so a status read starts from the files on disk; the
    // default executable is never run and only fills the Exec line.
    std::shared_ptr<SystemLaunchAtLoginService> service(const QString& executable = "/opt/orris/orris-hollows") {
        return std::make_shared<SystemLaunchAtLoginService>(autostart(), executable,
                                                            m_environment->environment().writeFaults);
    }

    // A stand-in for the app that leaves a mark when started.
    QString writeFakeExecutable(const QString& folder, const QString& marker) {
        QDir().mkpath(folder);
        const QString path = folder + "/orris-hollows";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        // The script writes into the marker file, so a launch shows as that file existing.
        file.write("#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n");
        file.close();
        // Owner-only read, write and execute; without the execute bit gio could not start the
        // script.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void init() { m_environment = std::make_unique<TestEnvironment>(); }

    void autostartFolderFollowsTheEnvironment_data() {
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absolute config home") << "/srv/cfg"
                                              << "/srv/cfg/autostart";
        // A relative XDG_CONFIG_HOME falls back to HOME/.config, just as when it is unset; the
        // test below replaces "HOME" with the environment's home.
        QTest::newRow("relative config home is ignored") << "cfg"
                                                         << "HOME/.config/autostart";
        QTest::newRow("unset") << QString() << "HOME/.config/autostart";
    }
    void autostartFolderFollowsTheEnvironment() {
        QFETCH(QString, configHome);
        QFETCH(QString, expected);
        if (!configHome.isNull()) {
            m_environment->setEnvironmentVariable("XDG_CONFIG_HOME", configHome);
        }
        expected.replace("HOME", m_environment->home());
        QCOMPARE(SystemLaunchAtLoginService::autostartDirectory(m_environment->environment()), expected);
    }

    void execArgumentsAreQuoted_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/orris-hollows"
                               << "\"/usr/bin/orris-hollows\"";
        QTest::newRow("space") << "/opt/Orris Hollows/app"
                               << "\"/opt/Orris Hollows/app\"";
        // These are C++ literals: the file gets a backslash before each of the quote, the backtick
        // and the dollar, and each of those backslashes is then doubled by the entry's string
        // escaping, so the quote becomes three backslashes and a quote.
        QTest::newRow("quote, backtick, dollar") << "/a\"b`c$d"
                                                 << "\"/a\\\\\"b\\\\`c\\\\$d\"";
        // One backslash becomes four: doubled once for the Exec quoting, then doubled again for
        // the string escaping.
        QTest::newRow("backslash") << "/a\\b"
                                   << "\"/a\\\\\\\\b\"";
        // A per cent sign is doubled, so the launcher does not read it as a field code such as %f.
        QTest::newRow("per cent") << "/a%f"
                                  << "\"/a%%f\"";
        QTest::newRow("line break and tab") << "/a\nb\tc"
                                            << "\"/a\\nb\\tc\"";
    }
    void execArgumentsAreQuoted() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(SystemLaunchAtLoginService::quotedExecArgument(path), exec);
        // The quoted value must also stand as a whole Exec line in the full entry, framed by
        // newlines.
        QVERIFY(SystemLaunchAtLoginService::desktopEntry(path).contains("\nExec=" + exec + "\n"));
    }

    void enablingWritesAnEntryThatStartsTheApp() {
        const QString gio = QStandardPaths::findExecutable("gio");
        if (gio.isEmpty()) {
            QFAIL("gio is not installed (script/deps test installs libglib2.0-bin)");
        }
        const QString marker = m_environment->home() + "/started";
        // Every character the Exec key must quote, apart from "%", which GLib's launcher
        // refuses in a program path although the entry is well formed.
        const QString executable =
            writeFakeExecutable(m_environment->home() + "/Orris Hollows $HOME `id` \"q\" \\ 'x'", marker);
        QVERIFY(!executable.isEmpty());

        LaunchAtLoginController controller(service(executable));
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
        controller.setEnabled(true);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::enabled);
        QVERIFY(!controller.hasError());

        const QString entry = autostart() + "/orris-hollows.desktop";
        // The entry must be written with mode 0600, readable and writable by its owner only.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(entry).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        // The desktop's own launcher reads the Exec line as a session starts it at login.
        QProcess launcher;
        // gio reads the Exec line of the entry itself, so this checks the quoting against a real
        // launcher.
        launcher.start(gio, {"launch", entry});
        QVERIFY(launcher.waitForFinished(10000));
        QCOMPARE(launcher.exitCode(), 0);
        // The marker is polled for up to ten seconds, since gio can return before the script has
        // run.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);

        controller.setEnabled(false);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
        QVERIFY(!QFile::exists(entry));
    }

    void aRemovalByOthersShowsAfterRefresh() {
        LaunchAtLoginController controller(service());
        controller.setEnabled(true);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::enabled);
        // Removing the file behind the controller's back leaves its status enabled until refresh
        // reads the entry again.
        QVERIFY(QFile::remove(autostart() + "/orris-hollows.desktop"));
        QCOMPARE(controller.status(), LaunchAtLoginStatus::enabled);
        controller.refresh();
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
    }

    void statusReadsTheEntry_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        // Status 1 means registered and 0 means not; in these rows only Hidden or
        // X-GNOME-Autostart-enabled=false inside the Desktop Entry group, or a size above
        // maximumEntrySize, gives 0, while an empty file still counts as registered.
        QTest::newRow("ours") << SystemLaunchAtLoginService::desktopEntry("/x").toUtf8() << 1;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=/x\nHidden=true\n") << 0;
        QTest::newRow("switched off for GNOME")
            << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << 0;
        QTest::newRow("hidden in another group") << QByteArray("[Desktop Entry]\nExec=/x\n[Other]\nHidden=true\n") << 1;
        QTest::newRow("empty file") << QByteArray() << 1;
        QTest::newRow("too large to be ours") << SystemLaunchAtLoginService::desktopEntry("/x").toUtf8() +
                                                     QByteArray(SystemLaunchAtLoginService::maximumEntrySize, '#')
                                              << 0;
    }
    void statusReadsTheEntry() {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        m_environment->writeFile("config/autostart/orris-hollows.desktop", content);
        QCOMPARE(service()->status(), status);
    }

    void oddEntriesNeitherHangNorCrash() {
        QDir().mkpath(autostart());
        const QString entry = autostart() + "/orris-hollows.desktop";
        // A FIFO in the entry's place would block a plain read until a writer opens it; the
        // service must report notRegistered and still remove it.
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
        QCOMPARE(service()->status(), int(LaunchAtLoginServicing::notRegistered));
        QVERIFY(service()->unregisterItem().ok());
        QVERIFY(!QFileInfo::exists(entry));
    }

    void unregisteringASymlinkKeepsItsTarget() {
        const QString target = m_environment->writeFile("shared/orris-hollows.desktop",
                                                        SystemLaunchAtLoginService::desktopEntry("/x").toUtf8());
        QDir().mkpath(autostart());
        // The entry is a symlink to a file elsewhere; unregistering removes only the link.
        QVERIFY(QFile::link(target, autostart() + "/orris-hollows.desktop"));
        auto login = service();
        QCOMPARE(login->status(), int(LaunchAtLoginServicing::enabled));
        QVERIFY(login->unregisterItem().ok());
        QCOMPARE(login->status(), int(LaunchAtLoginServicing::notRegistered));
        QVERIFY(QFile::exists(target));
    }

    void aBlockedFolderReportsTheError() {
        // A file where the autostart folder should be.
        m_environment->writeFile("config/autostart", "not a folder");
        LaunchAtLoginController controller(service());
        LogCapture log;
        controller.setEnabled(true);
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
        QVERIFY(controller.hasError());
        // The failure is logged with its fixed message, and the log must not reveal the home path.
        QVERIFY(log.contains("Update launch at login failed error="));
        QVERIFY(!log.contains(m_environment->home()));
    }

    void aFailedWriteKeepsTheEntryAbsent() {
        LaunchAtLoginController controller(service());
        {
            // The fault covers only this one setEnabled call; afterwards the folder must hold no
            // entry at all, hidden or temporary files included.
            ScopedWriteFault fault(*m_environment);
            controller.setEnabled(true);
        }
        QVERIFY(controller.hasError());
        QCOMPARE(controller.status(), LaunchAtLoginStatus::disabled);
        QCOMPARE(QDir(autostart()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void unknownPlacesAreUnavailable() {
        // With no folder path, the status maps to unavailable and registering fails.
        SystemLaunchAtLoginService withoutFolder({}, "/x");
        QCOMPARE(LaunchAtLoginController::mapStatus(withoutFolder.status()), LaunchAtLoginStatus::unavailable);
        QVERIFY(!withoutFolder.registerItem().ok());
    }
};

// Runs without a GUI application object, since nothing here opens a window.
QTEST_GUILESS_MAIN(SystemLaunchAtLoginServiceTest)
#include "tst_systemlaunchatloginservice.moc"
