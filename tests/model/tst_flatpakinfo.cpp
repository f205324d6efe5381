/*
 * Checks FlatpakInfo::applicationName on raw .flatpak-info bytes. The function returns the first
 * name value of the Application group, trimmed, or none. Each row pins one parsing rule: group
 * scoping, CRLF and surrounding blanks, duplicate keys, an empty value and an empty file.
 */
#include "model/FlatpakInfo.h"

#include <QTest>

// The name a sandboxed application's ".flatpak-info" gives.
class FlatpakInfoTest : public QObject {
    Q_OBJECT

private slots:
    void applicationName_data() {
        QTest::addColumn<QByteArray>("content");
        // An empty optional means no name was found.
        QTest::addColumn<std::optional<QString>>("name");
        const std::optional<QString> none;
        QTest::newRow("as flatpak writes it")
            << QByteArray("[Application]\nname=org.mozilla.firefox\nruntime=runtime/org.freedesktop.Platform/"
                          "x86_64/23.08\n\n[Instance]\ninstance-id=1913468317\n")
            << std::optional<QString>("org.mozilla.firefox");
        QTest::newRow("CRLF and blanks around the line")
            << QByteArray("[Application]\r\n  name=com.visualstudio.code  \r\n")
            << std::optional<QString>("com.visualstudio.code");
        // Groups are tracked, so a name under Instance does not count, and an Application group
        // without a name gives none.
        QTest::newRow("a name in another group is not the application's")
            << QByteArray("[Instance]\nname=not.the.App\n[Application]\nruntime=x\n") << none;
        QTest::newRow("no group at all") << QByteArray("name=org.example.App\n") << none;
        // The first name decides even when it is blank; the search does not fall through to a
        // later name.
        QTest::newRow("an empty name is none")
            << QByteArray("[Application]\nname=  \nname=org.example.Later\n") << none;
        // With duplicate name keys, only the first is read.
        QTest::newRow("the first name counts") << QByteArray("[Application]\nname=org.example.A\nname=org.example.B\n")
                                               << std::optional<QString>("org.example.A");
        QTest::newRow("empty file") << QByteArray() << none;
    }
    void applicationName() {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(FlatpakInfo::applicationName(content), name);
    }
};

QTEST_GUILESS_MAIN(FlatpakInfoTest)
#include "tst_flatpakinfo.moc"
