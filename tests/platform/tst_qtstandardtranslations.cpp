/*
 * Checks that QtStandardTranslations swaps the language of Qt's own widget texts, read here from a
 * line edit's context menu. apply() starts a read whose outcome comes back through the applied
 * signal, carrying the language and whether a file was installed. The tests wait on that signal or
 * on the shared BackgroundWork pool. Only then do they compare menu texts against the English
 * list. Cases cover switching back, overlapping requests, destroying the owner, and missing or
 * broken files.
 */
#include "config/BackgroundWork.h"
#include "platform/QtStandardTranslations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// The seven untranslated entries in the order the line edit menu lists them; every English
// comparison depends on this order.
const QStringList english{QStringLiteral("&Undo"),     QStringLiteral("&Redo"),  QStringLiteral("Cu&t"),
                          QStringLiteral("&Copy"),     QStringLiteral("&Paste"), QStringLiteral("Delete"),
                          QStringLiteral("Select All")};

// The texts of a text field's own context menu, as Qt makes it.
QStringList menuTexts() {
    QLineEdit field;
    field.setText(QStringLiteral("text"));
    // The caller owns the menu Qt returns, so unique_ptr deletes it when the function ends.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    // Separators are skipped, leaving one text per action, seven in all.
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // Without the shortcut that follows a tab.
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    return texts;
}

// True if any character falls in the CJK Unified Ideographs block, U+4E00 to U+9FFF.
bool holdsChinese(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// Lets a read that is still under way end and hand over its result.
void settle() {
    // Waiting first ensures the result has been posted before processEvents delivers it to this
    // thread.
    BackgroundWork::pool()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

class QtStandardTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    // Fails early without Qt's zh_CN file and confirms the menu starts in English, so later
    // English results mean something.
    void initTestCase() {
        const QString installed =
            QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_zh_CN.qm"));
        if (!QFile::exists(installed)) {
            QFAIL("Qt's translations are not installed (script/deps installs qt6-translations-l10n)");
        }
        QCOMPARE(menuTexts(), english);
    }

    void followsTheLanguage() {
        QtStandardTranslations translations;
        QSignalSpy applied(&translations, &QtStandardTranslations::applied);
        translations.apply(AppLanguage::zhHans);
        QVERIFY(applied.wait());
        // Argument 1 of applied is the success flag.
        QCOMPARE(applied.last().at(1).toBool(), true);
        const QStringList chinese = menuTexts();
        QCOMPARE(chinese.size(), 7);
        for (const QString& text : chinese) {
            QVERIFY2(holdsChinese(text), qPrintable(chinese.join(QLatin1Char('|'))));
        }

        // The spy is read without waiting, so returning to English must emit applied before apply
        // returns.
        translations.apply(AppLanguage::english);
        QCOMPARE(applied.last().at(0).value<AppLanguage>(), AppLanguage::english);
        QCOMPARE(menuTexts(), english);
    }

    void theLastLanguageAskedForWins() {
        QtStandardTranslations translations;
        translations.apply(AppLanguage::zhHans);
        // The second request supersedes the first while the Chinese read may still be running.
        translations.apply(AppLanguage::english);
        // The Chinese file, read after English was asked for, is not installed.
        settle();
        QCOMPARE(menuTexts(), english);
    }

    void endsWithItsOwner() {
        {
            // Leaving this scope must remove the installed Chinese texts.
            QtStandardTranslations translations;
            QSignalSpy applied(&translations, &QtStandardTranslations::applied);
            translations.apply(AppLanguage::zhHans);
            QVERIFY(applied.wait());
        }
        QCOMPARE(menuTexts(), english);
        // Gone before its file was read: nothing is installed later.
        {
            QtStandardTranslations translations;
            translations.apply(AppLanguage::zhHans);
        }
        settle();
        QCOMPARE(menuTexts(), english);
    }

    // Three failure cases: no file at all, a file with non-translation content, and an empty file.
    void aMissingOrBrokenFileLeavesEnglish_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("not a translation") << QByteArray("prompts:\n  - title: x\n") << true;
        QTest::newRow("empty") << QByteArray() << true;
    }

    void aMissingOrBrokenFileLeavesEnglish() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir folder;
        if (exists) {
            QFile file(folder.filePath(QtStandardTranslations::fileName(AppLanguage::zhHans)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Given a folder, the object reads from it instead of Qt's translations path.
        QtStandardTranslations translations(folder.path());
        QSignalSpy applied(&translations, &QtStandardTranslations::applied);
        translations.apply(AppLanguage::zhHans);
        QVERIFY(applied.wait());
        QCOMPARE(applied.last().at(1).toBool(), false);
        QCOMPARE(menuTexts(), english);
    }
};

QTEST_MAIN(QtStandardTranslationsTest)
#include "tst_qtstandardtranslations.moc"
