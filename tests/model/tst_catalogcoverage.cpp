/*
 * Checks the localization catalog against the sources and against itself. Every key written as
 * L10N("...") anywhere under src must have an en and a zh-Hans text. The two texts of a key must
 * carry the same placeholders. Variable examples written as {{name|default}} must have no blanks
 * around their parts. The resource file must load. The first three tests read
 * AppLocalizationCatalog::shared().values(), a map from key to language code to text; only the
 * last loads the file through ORRIS_SOURCE_DIR.
 */
#include "model/Localization.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every key the code marks with L10N("...") must have an English and a Simplified Chinese text,
// and both texts must take the same arguments.
class CatalogCoverageTest : public QObject {
    Q_OBJECT

private:
    static QSet<QString> keysUsedInSource() {
        QSet<QString> keys;
        // Captures only a literal key written directly inside L10N(...), with blanks allowed
        // around it: L10N( "Copy" ) yields Copy, while a key passed as a variable or containing a
        // double quote is not seen.
        static const QRegularExpression marker(QStringLiteral("L10N\\(\\s*\"([^\"]+)\"\\s*\\)"));
        // Walks every .cpp and .h file below src, subfolders included; ORRIS_SOURCE_DIR must be a
        // string literal so that it concatenates with "/src".
        QDirIterator it(QStringLiteral(ORRIS_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // An unreadable file is skipped silently; only the emptiness check in the first test
            // catches a wrong directory.
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto& match : marker.globalMatch(text)) {
                // A set, so a key used in many places is checked once.
                keys.insert(match.captured(1));
            }
        }
        return keys;
    }

    static QList<QString> placeholders(const QString& text) {
        // Matches %@ and positional forms such as %2$@; no other format specifier is counted.
        static const QRegularExpression placeholder(QStringLiteral("%(\\d+\\$)?@"));
        QList<QString> found;
        for (const auto& match : placeholder.globalMatch(text)) {
            found.append(match.captured(0));
        }
        return found;
    }

private slots:
    void everyUsedKeyHasBothLanguages() {
        const QSet<QString> used = keysUsedInSource();
        QVERIFY2(!used.isEmpty(), "no L10N markers found; is ORRIS_SOURCE_DIR right?");
        const auto& values = AppLocalizationCatalog::shared().values();
        QStringList missing;
        for (const QString& key : used) {
            const auto entry = values.constFind(key);
            for (const char* code : {"en", "zh-Hans"}) {
                // Reports per language, so a key absent from the catalog gives two entries, key
                // [en] and key [zh-Hans].
                if (entry == values.constEnd() || !entry->contains(QString::fromLatin1(code))) {
                    missing.append(key + QLatin1String(" [") + QLatin1String(code) + QLatin1Char(']'));
                }
            }
        }
        // Sorting keeps the failure message stable, since QSet iteration order is not.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("missing catalog texts: " + missing.join(", ")));
    }

    void bothLanguagesTakeTheSameArguments() {
        const auto& values = AppLocalizationCatalog::shared().values();
        QStringList mismatched;
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString english = it->value(QStringLiteral("en"));
            const QString chinese = it->value(QStringLiteral("zh-Hans"));
            // A key with only one language is left to the first test and compared for nothing
            // here.
            if (english.isEmpty() || chinese.isEmpty()) {
                continue;
            }
            auto a = placeholders(english);
            auto b = placeholders(chinese);
            // Positional placeholders may move; sequential ones must match in number.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            // Sorted lists compare as multisets: "%1$@ of %2$@" matches "%2$@ %1$@", but "%@ %@"
            // against "%@" differs in number and is reported.
            if (a != b) {
                mismatched.append(it.key());
            }
        }
        mismatched.sort();
        QVERIFY2(mismatched.isEmpty(), qPrintable("placeholders differ: " + mismatched.join(", ")));
    }

    // A default is copied exactly as written, blanks included: a variable shown as an example in
    // the interface is written the way that copies cleanly, {{name|default}}.
    void variableExamplesHaveNoBlanksAroundTheirParts() {
        // Captures what lies between double braces with no brace inside, e.g. {{name|default}}
        // gives name|default, which is then split on the bar.
        static const QRegularExpression marker(QStringLiteral("\\{\\{([^{}]*)\\}\\}"));
        const auto& values = AppLocalizationCatalog::shared().values();
        QStringList spaced;
        int examples = 0;
        for (auto it = values.begin(); it != values.end(); ++it) {
            // Every language of every key is scanned, not only en and zh-Hans.
            for (const QString& text : *it) {
                for (const auto& match : marker.globalMatch(text)) {
                    ++examples;
                    for (const QString& part : match.captured(1).split(QLatin1Char('|'))) {
                        // One blank part reports the whole example once, e.g. {{name | x}} is
                        // listed as key: {{name | x}}.
                        if (part != part.trimmed()) {
                            spaced.append(it.key() + QLatin1String(": ") + match.captured(0));
                            break;
                        }
                    }
                }
            }
        }
        // Without this, a pattern that matched nothing would let the blank check pass with nothing
        // checked.
        QVERIFY2(examples > 0, "no variable example found in the catalog");
        QVERIFY2(spaced.isEmpty(), qPrintable("examples with blanks: " + spaced.join(", ")));
    }

    void catalogFileParses() {
        QVERIFY(AppLocalizationCatalog::load(QStringLiteral(ORRIS_SOURCE_DIR "/resources/Localizable.xcstrings")).ok());
    }
};

QTEST_GUILESS_MAIN(CatalogCoverageTest)
#include "tst_catalogcoverage.moc"
