/*
 * Checks that the YAML examples in the README load through PromptConfigLoader as the README
 * describes. Blocks fenced as yaml are pulled from the README by a regular expression, and each is
 * written into a fresh TestEnvironment as a workspace file or as global.yaml before the loader's
 * result is inspected. One test requires every example to load with no issues and at least one
 * prompt. The other checks that the README's wording of the quoting example matches what the
 * loader produces.
 */
#include "TestEnvironment.h"

#include "config/PromptConfigLoader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

QString readme() {
    QFile file(QStringLiteral(ORRIS_SOURCE_DIR "/README.md"));
    // A missing or unreadable README yields an empty string, so no examples are found and the size
    // check in everyExampleLoads fails with its own message.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The README's YAML examples, in order.
QStringList yamlExamples() {
    // Multiline makes ^ and $ match at line boundaries, and dot-all lets the lazy capture span
    // lines. Each capture therefore runs from after the opening fence line to just before the next
    // line that is exactly three backticks, keeping its final newline.
    static const QRegularExpression block(QStringLiteral("^```yaml\\n(.*?)^```$"),
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList examples;
    for (const QRegularExpressionMatch& match : block.globalMatch(readme())) {
        examples.append(match.captured(1));
    }
    return examples;
}

bool namesWorkspace(const QString& example) {
    return example.startsWith(QStringLiteral("workspace:"));
}

// One example as the user's file: a workspace file when it names a workspace, else global.yaml.
PromptLoadResult load(const TestEnvironment& env, const QString& example) {
    env.writeFile(namesWorkspace(example) ? QStringLiteral(".orris-hollows/workspaces/example.yaml")
                                          : QStringLiteral(".orris-hollows/global.yaml"),
                  example.toUtf8());
    return PromptConfigLoader(env.environment(), [] { return AppLanguage::english; }).loadAllConfigs();
}

} // namespace

// What the README tells a user about their prompt files holds for the real reader.
class ReadmeExamplesTest : public QObject {
    Q_OBJECT

private slots:
    void everyExampleLoads() {
        const QStringList examples = yamlExamples();
        QVERIFY2(examples.size() >= 3, "the README's YAML examples were not found");
        for (const QString& example : examples) {
            TestEnvironment env;
            const PromptLoadResult result = load(env, example);
            QVERIFY2(result.issues.isEmpty(), qPrintable(QStringLiteral("refused:\n") + example));
            QVERIFY(!result.showsTransientSamples);
            // A workspace example must produce exactly one workspace; otherwise the list is empty
            // and the next check fails.
            const QList<PromptItem> prompts =
                namesWorkspace(example)
                    ? (result.workspaces.size() == 1 ? result.workspaces[0].prompts : QList<PromptItem>())
                    : result.globalPrompts;
            QVERIFY2(!prompts.isEmpty(), qPrintable(QStringLiteral("no prompt read from:\n") + example));
        }
    }

    // The quoting example gives the title and texts the README says, in its words.
    void quotingExample() {
        const QString title = QStringLiteral("Say \"hello\"");
        // The doubled backslashes leave a literal backslash followed by n in the expected text,
        // unlike the real newline expected for the second prompt.
        const QString oneLine = QStringLiteral("In C:\\work, First\\nSecond");
        // Its words, wherever the lines of the paragraph break.
        const QString text = readme().simplified();
        QVERIFY2(text.contains(QStringLiteral("a prompt `%1` whose text is one line, `%2`").arg(title, oneLine)),
                 "the README no longer states the quoting example's result");
        QString example;
        // If several examples contain this title, the last one found is used.
        for (const QString& candidate : yamlExamples()) {
            if (candidate.contains(QStringLiteral("title: \"Say \\\"hello\\\"\""))) {
                example = candidate;
            }
        }
        QVERIFY2(!example.isEmpty(), "the README's quoting example was not found");

        TestEnvironment env;
        const PromptLoadResult result = load(env, example);
        QVERIFY(result.issues.isEmpty());
        QCOMPARE(result.globalPrompts.size(), 2);
        QCOMPARE(result.globalPrompts[0].title, title);
        QCOMPARE(result.globalPrompts[0].text, oneLine);
        QCOMPARE(result.globalPrompts[1].title, QStringLiteral("Two lines"));
        QCOMPARE(result.globalPrompts[1].text, QStringLiteral("First\nSecond"));
    }
};

QTEST_GUILESS_MAIN(ReadmeExamplesTest)
#include "tst_readmeexamples.moc"
