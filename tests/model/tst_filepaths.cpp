/*
 * Tests the path helpers of FilePaths with data-driven QTest rows. Tilde expansion takes an
 * explicit home and a LoneTilde choice that decides whether a bare ~ means the home or an ordinary
 * name. lastComponent and abbreviatingHome are checked on fixed strings with no file system. Only
 * the link test touches disk: it makes a folder and a link to it under env.home(), then compares
 * against canonicalPath so that the expected value is fully resolved as well.
 */
#include "TestEnvironment.h"

#include "model/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Lets the enum be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(FilePaths::LoneTilde)

class FilePathsTest : public QObject {
    Q_OBJECT

private slots:
    void tildeExpansion_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FilePaths::LoneTilde>("loneTilde");
        QTest::addColumn<QString>("expected");
        using FilePaths::LoneTilde;
        // With home /h, ~/p becomes /h/p whatever the choice, a bare ~ depends on the choice, and
        // ~p or a ~ inside an absolute path is left as written.
        QTest::newRow("below home") << "~/p" << LoneTilde::relativeName << "/h/p";
        QTest::newRow("lone tilde as home") << "~" << LoneTilde::home << "/h";
        QTest::newRow("lone tilde as a name") << "~" << LoneTilde::relativeName << "~";
        QTest::newRow("tilde and a name stays") << "~p" << LoneTilde::home << "~p";
        QTest::newRow("absolute stays") << "/a/~/b" << LoneTilde::home << "/a/~/b";
    }
    void tildeExpansion() {
        QFETCH(QString, path);
        QFETCH(FilePaths::LoneTilde, loneTilde);
        QFETCH(QString, expected);
        QCOMPARE(FilePaths::expandingTilde(path, "/h", loneTilde), expected);
    }

    // Links are followed through the part of the path that exists, and the rest is appended
    // unchanged.
    void linksResolveAsFarAsThePathExists() {
        TestEnvironment env;
        const QString real = QDir(env.home()).filePath("real");
        QVERIFY(QDir().mkpath(real));
        const QString link = QDir(env.home()).filePath("link");
        QVERIFY(QFile::link(real, link));
        const QString resolvedReal = QDir(real).canonicalPath();
        QCOMPARE(FilePaths::resolvingSymlinks(link), resolvedReal);
        // The missing tail not/yet is not checked, only appended to the resolved prefix.
        QCOMPARE(FilePaths::resolvingSymlinks(link + "/not/yet"), resolvedReal + "/not/yet");
        // However many components the missing part has.
        const QString deep = QStringLiteral("/a").repeated(1'000'000);
        QCOMPARE(FilePaths::resolvingSymlinks(link + deep), resolvedReal + deep);
        // A file on the way is as far as the path exists.
        QFile file(real + "/file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // file exists but is not a folder, so resolution stops there and appends /below as given.
        QCOMPARE(FilePaths::resolvingSymlinks(link + "/file/below"), resolvedReal + "/file/below");
        // ~ is expanded against the home and a/../b collapses to b before the link is resolved, so
        // ~/link/a/../b gives the canonical real folder plus /b.
        QCOMPARE(FilePaths::normalized("~/link/a/../b", env.home(), "/", FilePaths::LoneTilde::relativeName),
                 resolvedReal + "/b");
    }

    void lastComponent_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/a/my-app"
                                << "my-app";
        QTest::newRow("trailing slashes") << "/a/my-app//"
                                          << "my-app";
        // Root is its own last component, also when written with several slashes.
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("root with slashes") << "///"
                                           << "/";
        QTest::newRow("relative name") << "my-app"
                                       << "my-app";
    }
    void lastComponent() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(FilePaths::lastComponent(path), expected);
    }

    void homeAbbreviation_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the home itself") << "/home/u"
                                         << "/home/u"
                                         << "~";
        QTest::newRow("under the home") << "/home/u/a/b.yaml"
                                        << "/home/u"
                                        << "~/a/b.yaml";
        // A trailing slash on the home is ignored when matching.
        QTest::newRow("a home with a trailing slash") << "/home/u/a"
                                                      << "/home/u/"
                                                      << "~/a";
        // Matching is by whole component: /home/u is a string prefix of /home/user2 but not its
        // parent, so nothing is shortened.
        QTest::newRow("a neighbour sharing the prefix") << "/home/user2/a.yaml"
                                                        << "/home/u"
                                                        << "/home/user2/a.yaml";
        QTest::newRow("outside") << "/srv/a.yaml"
                                 << "/home/u"
                                 << "/srv/a.yaml";
        // A home of / never abbreviates, otherwise every absolute path would turn into a ~ path.
        QTest::newRow("root as home never shortens") << "/etc/a"
                                                     << "/"
                                                     << "/etc/a";
    }

    void homeAbbreviation() {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        QCOMPARE(FilePaths::abbreviatingHome(path, home), expected);
    }
};

QTEST_GUILESS_MAIN(FilePathsTest)
#include "tst_filepaths.moc"
