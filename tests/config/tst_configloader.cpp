/*
 * Tests the prompt configuration loader against throwaway home folders that each test fills with
 * global, workspace and project prompt files. The areas covered are sample prompts when no files
 * exist, the order and ids of workspaces and prompts, issues for unreadable, malformed or
 * oversized files, and the per-file and total byte limits. A load large enough to be parsed on
 * several threads must give the same order as a single-threaded one. Prompts without ids must get
 * stable ids, and background loads must deliver on the calling thread in the order they were asked
 * for. The helpers in the anonymous namespace build file contents and reduce a load result to id
 * lists, so each test compares plain string lists.
 */
#include "FileInspection.h"
#include "TestEnvironment.h"

#include "config/BackgroundPromptConfigLoader.h"
#include "config/PromptConfigLoader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <sys/stat.h>

namespace {

// Relative to the test home, since every TestEnvironment writes and resolves paths under its own
// home folder.
const QString workspacesDir = QStringLiteral(".orris-hollows/workspaces");

// Paths built here are relative to the home, so they can be passed to env.writeFile and also
// joined with env.home() for the absolute paths the loader reports.
QString workspaceFile(const QString& name) {
    return workspacesDir + QLatin1Char('/') + name;
}

// Builds the smallest valid prompt file with one prompt. For id "g" and the default title "T" it
// is 36 bytes: 9 for the section line, 12 for the id line and 15 for the title line.
QByteArray promptFile(const QString& id, const QString& title = QStringLiteral("T")) {
    return QStringLiteral("prompts:\n  - id: \"%1\"\n    title: \"%2\"\n").arg(id, title).toUtf8();
}

// A valid prompt file of exactly `size` bytes: one prompt, then a comment line as padding.
QByteArray promptFileOfSize(const QString& id, qsizetype size) {
    // Worked size: promptFile("e") is 36 bytes, so for 1'048'576 the padding is 1'048'576 − 36 − 2
    // = 1'048'538, and the '#' and '\n' bring the total back to exactly 1'048'576. The size must
    // be at least the prompt's length plus two, or the assert trips.
    QByteArray content = promptFile(id);
    const qsizetype padding = size - content.size() - 2;
    Q_ASSERT(padding >= 0);
    content += '#' + QByteArray(padding, 'x') + '\n';
    Q_ASSERT(content.size() == size);
    return content;
}

// Pins the language to English so that expected status texts and warnings can be built with
// L10n::string for English. Default limits unless a test narrows them.
PromptConfigLoader englishLoader(const TestEnvironment& env, PromptConfigLimits limits = {}) {
    return PromptConfigLoader(
        env.environment(), [] { return AppLanguage::english; }, limits);
}

// Shorthand for an English text by key, used to compare status messages and issue messages.
QString english(const QString& key) {
    return L10n::string(key, AppLanguage::english);
}

// Reduces a load result to its workspace ids in result order, so one QCOMPARE checks both which
// workspaces loaded and their order.
QStringList workspaceIDs(const PromptLoadResult& result) {
    QStringList ids;
    for (const PromptWorkspace& workspace : result.workspaces) {
        ids.append(workspace.id);
    }
    return ids;
}

// Issue ids take the form source:filename:key, for example
// "workspace:plain.yaml:config.issue.invalid.format". Comparing them checks the source kind, the
// file and the reason at once.
QStringList issueIDs(const PromptLoadResult& result) {
    QStringList ids;
    for (const PromptConfigIssue& issue : result.issues) {
        ids.append(issue.id);
    }
    return ids;
}

} // namespace

// Each test builds its own TestEnvironment, so files, defaults and preferred languages never leak
// from one test into the next.
class ConfigLoaderTest : public QObject {
    Q_OBJECT

private slots:
    // The last two rows resolve the system language from the preferred list: "zh-Hans-CN" first
    // gives Chinese, "en-GB" gives English. The first two rows show that an explicit language wins
    // over the preferred list.
    void samplesWithoutFiles_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("english") << AppLanguage::english << QStringList{"zh-Hans-CN"} << "/spec: clarify requirements";
        QTest::newRow("chinese") << AppLanguage::zhHans << QStringList{"en-US"} << "/spec：写清楚需求";
        QTest::newRow("system chinese") << AppLanguage::system << QStringList{"zh-Hans-CN", "en"}
                                        << "/spec：写清楚需求";
        QTest::newRow("system english") << AppLanguage::system << QStringList{"en-GB"} << "/spec: clarify requirements";
    }
    void samplesWithoutFiles() {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, preferred);
        QFETCH(QString, firstTitle);
        TestEnvironment env;
        env.setPreferredLanguages(preferred);
        // A file without a YAML extension is ignored even if its text looks like prompts, so the
        // folder still counts as having no prompt files and the samples appear.
        env.writeFile(workspaceFile("notes.txt"), "prompts:\n  - id: x\n"); // not a prompt file
        PromptConfigLoader loader(env.environment(), [language] { return language; });
        const PromptLoadResult result = loader.loadAllConfigs();

        QVERIFY(result.showsTransientSamples);
        QVERIFY(result.issues.isEmpty());
        QVERIFY(result.workspaceMetadata.isEmpty());
        QCOMPARE(result.globalPrompts.size(), 5);
        QCOMPARE(result.globalPrompts.first().title, firstTitle);
        QCOMPARE(result.globalPrompts.first().tags, QStringList{"spec"});
        QVERIFY(!result.globalPrompts.first().agent);
        QCOMPARE(result.workspaces.size(), 1);
        const PromptWorkspace& sample = result.workspaces.first();
        QCOMPARE(sample.id, QStringLiteral("my-app"));
        QCOMPARE(sample.source, PromptWorkspaceSource::transientSample);
        QVERIFY(!sample.fileURL && !sample.fileVersion);
        QCOMPARE(sample.prompts.size(), 3);
        QCOMPARE(sample.prompts.first().agent, std::optional(AgentType::codex));
        QCOMPARE(sample.prompts.first().tags, (QStringList{"review", "project"}));
        // The language the samples resolved to is read back from the expected title, so the status
        // text is looked up in the same language for every row.
        const AppLanguage resolved =
            firstTitle.startsWith(QLatin1String("/spec:")) ? AppLanguage::english : AppLanguage::zhHans;
        QCOMPARE(result.statusMessage, L10n::string(L10N("status.config.missing.samples"), resolved));
    }

    void dismissedSamples() {
        TestEnvironment env;
        // The stored dismissal flag hides the samples, leaving an empty result with its own status
        // text.
        env.defaults()->setBool(PromptConfigLoader::transientSamplesDismissedKey, true);
        PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QVERIFY(!result.showsTransientSamples);
        QVERIFY(result.globalPrompts.isEmpty() && result.workspaces.isEmpty());
        QCOMPARE(result.statusMessage, english("status.config.samples.hidden"));

        // An override replaces the stored flag either way.
        result = PromptConfigLoader(
                     env.environment(), [] { return AppLanguage::english; }, {}, false)
                     .loadAllConfigs();
        QVERIFY(result.showsTransientSamples);
        TestEnvironment fresh;
        result = PromptConfigLoader(
                     fresh.environment(), [] { return AppLanguage::english; }, {}, true)
                     .loadAllConfigs();
        QVERIFY(!result.showsTransientSamples);
    }

    void loadsGlobalAndWorkspaces() {
        TestEnvironment env;
        const QByteArray global = "prompts:\n  - id: g\n    title: Global one\n";
        const QString globalPath = env.writeFile(".orris-hollows/global.yaml", global);
        // A file name with a space keeps it in the workspace id, and the workspace name falls back
        // to that id when the file gives none. "web.yml" shows that the .yml extension loads and
        // that a workspace name overrides the id as the name.
        env.writeFile(workspaceFile("team notes.yaml"), promptFile("t"));
        env.writeFile(workspaceFile("web.yml"),
                      "workspace:\n  name: Web\n  match_paths:\n    - /src/web\n" + promptFile("w"));
        // Hidden files and files in subfolders are not read, so only two workspaces load.
        env.writeFile(workspaceFile(".hidden.yaml"), promptFile("h"));
        env.writeFile(workspaceFile("sub/inner.yaml"), promptFile("i"));

        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QVERIFY(result.issues.isEmpty());
        QVERIFY(!result.showsTransientSamples);
        QCOMPARE(result.globalPrompts.size(), 1);
        QCOMPARE(result.globalPrompts.first().id, QStringLiteral("g"));
        QCOMPARE(workspaceIDs(result), (QStringList{"team notes", "web"}));
        QCOMPARE(result.workspaces[0].name, QStringLiteral("team notes"));
        QCOMPARE(result.workspaces[1].name, QStringLiteral("Web"));
        QCOMPARE(result.workspaces[1].matchPaths, QStringList{"/src/web"});
        QCOMPARE(result.workspaces[1].source, PromptWorkspaceSource::userWorkspace);
        QCOMPARE(result.workspaces[1].fileURL, std::optional(QDir(env.home()).filePath(workspaceFile("web.yml"))));
        // The count of 3 is the global file plus two workspaces, with an empty warning suffix
        // because nothing was dropped.
        QCOMPARE(result.statusMessage, L10n::string(L10N("status.loaded.configs"), AppLanguage::english, 3, ""));

        // Metadata has one entry per loaded file: the global file under its own key, and each
        // workspace under its id.
        QCOMPARE(result.workspaceMetadata.size(), 3);
        const WorkspaceFileMetadata globalMetadata =
            result.workspaceMetadata.value(PromptConfigLoader::globalMetadataKey);
        QCOMPARE(globalMetadata.fileSize, qint64(global.size()));
        QCOMPARE(globalMetadata.modificationDate, std::optional(QFileInfo(globalPath).lastModified().toUTC()));
        QVERIFY(result.workspaceMetadata.contains("team notes"));

        const std::optional<WorkspaceFileVersion> version = result.workspaces[0].fileVersion;
        QVERIFY(version);
        QCOMPARE(version->path, QDir(env.home()).filePath(workspaceFile("team notes.yaml")));
        // The version hash is the lower-case hex SHA-256 of the file's bytes, always 64
        // characters.
        QCOMPARE(version->contentHash,
                 QString::fromLatin1(QCryptographicHash::hash(promptFile("t"), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(version->contentHash.size(), 64);
    }

    // The texts of a file read from its bytes: as written, beyond ASCII and with a leading byte
    // order mark too, equal texts sharing one copy; a large file's version is the hash of its
    // bytes, also for a file read after it.
    void textsReadFromTheBytes() {
        TestEnvironment env;
        const QString body = QStringLiteral("请先阅读 {{file|当前文件}}\n\nthen fix it");
        // Prompts a and b carry the same multi-line text, with blank lines indented to stay inside
        // the block scalar. Prompt c is a quoted string starting with a byte order mark that is
        // not at the start of the file, so it must survive as a character.
        QByteArray content = "prompts:\n  - id: a\n    text: |\n      " +
                             body.toUtf8().replace("\n\n", "\n      \n      ") + "\n  - id: b\n    text: |\n      " +
                             body.toUtf8().replace("\n\n", "\n      \n      ") +
                             "\n  - id: c\n    text: \"\xEF\xBB\xBF\\\"quoted\\\" \"\n";
        // Padding prompts that all share one text push the file past 100'000 bytes, which the
        // test's comment calls a large file.
        while (content.size() < 100'000) {
            content += "  - id: p" + QByteArray::number(content.size()) + "\n    text: \"Same text\"\n";
        }
        env.writeFile(workspaceFile("w.yaml"), content);
        // Read after it into the same buffer: shorter, so stale bytes of the first would show.
        const QByteArray second = content.left(70'000).left(content.left(70'000).lastIndexOf("  - id:"));
        env.writeFile(workspaceFile("x.yaml"), second);

        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QVERIFY(result.issues.isEmpty());
        QCOMPARE(result.workspaces.size(), 2);
        QCOMPARE(result.workspaces[1].fileVersion->contentHash,
                 QString::fromLatin1(QCryptographicHash::hash(second, QCryptographicHash::Sha256).toHex()));
        const QList<PromptItem>& prompts = result.workspaces[0].prompts;
        QVERIFY(prompts.size() > 100);
        QCOMPARE(prompts[0].text.toString(), body);
        QCOMPARE(prompts[1].text, prompts[0].text);
        // Equal texts share their bytes rather than being stored twice. The check covers both
        // equal block texts and the many "Same text" prompts.
        QVERIFY(prompts[1].text.sharesBytesWith(prompts[0].text));
        QCOMPARE(prompts[2].text.toString(), QChar(0xFEFF) + QStringLiteral("\"quoted\" "));
        QCOMPARE(prompts[3].text.toString(), QStringLiteral("Same text"));
        QVERIFY(prompts.last().text.sharesBytesWith(prompts[3].text));
        QCOMPARE(result.workspaces[0].fileVersion->contentHash,
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }

    // A load large enough to be parsed on several threads gives what one thread gives: the
    // workspaces, issues and warnings in the order of the files.
    void aLargeLoadKeepsTheOrderOfItsFiles() {
        TestEnvironment env;
        // One prompt, then one that is dropped with a warning.
        const auto withInvalidAgent = [](const QString& agent) {
            // The first prompt's id is the agent string itself. That is why each loaded
            // workspace's only prompt has the id "nope-" plus the workspace id.
            return QStringLiteral("prompts:\n  - id: \"%1\"\n    title: T\n  - id: dropped\n    agent: \"%1\"\n")
                .arg(agent)
                .toUtf8();
        };
        // About 120'000 bytes of comment per file keeps each file under the 1'048'576-byte
        // per-file limit. The 17 files together stay far below the aggregate limit, yet the load
        // is large.
        const auto padded = [](QByteArray content) { return content + '#' + QByteArray(120'000, 'x') + '\n'; };
        const auto agentWarning = [](const QString& agent) {
            return L10n::string(L10N("error.invalid.agent"), AppLanguage::english, agent);
        };
        // The global file's warning comes first, since the global file is read before any
        // workspace.
        env.writeFile(".orris-hollows/global.yaml", withInvalidAgent("nope-global"));
        QStringList warnings{agentWarning("nope-global")};
        QStringList loaded;
        for (int file = 0; file < 16; ++file) {
            const QString id = QStringLiteral("w%1").arg(file, 2, 10, QLatin1Char('0'));
            // w07 is well-formed YAML without a prompts section. It yields an invalid-format issue
            // and no workspace, and adds no warning.
            if (file == 7) {
                env.writeFile(workspaceFile(id + ".yaml"), padded("just: text\n"));
                continue;
            }
            env.writeFile(workspaceFile(id + ".yaml"), padded(withInvalidAgent("nope-" + id)));
            warnings.append(agentWarning("nope-" + id));
            loaded.append(id);
            // "w03.yaml" sorts before "w03.yml" by code point, so the .yml file with the same id
            // is the one skipped, and the warning names it first.
            if (file == 3) {
                env.writeFile(workspaceFile(id + ".yml"), padded(promptFile("unread")));
                warnings.append(L10n::string(L10N("warning.duplicate.workspace.id"), AppLanguage::english, id + ".yml",
                                             id + ".yaml"));
            }
        }

        // Three rounds, because thread scheduling can differ between runs, and the order must hold
        // in each of them.
        for (int round = 0; round < 3; ++round) {
            PromptConfigLoader loader = englishLoader(env);
            const PromptLoadResult result = loader.loadAllConfigs();
            QCOMPARE(workspaceIDs(result), loaded);
            QCOMPARE(issueIDs(result), QStringList{"workspace:w07.yaml:config.issue.invalid.format"});
            QCOMPARE(loader.warnings(), warnings);
            QCOMPARE(result.globalPrompts.size(), 1);
            for (const PromptWorkspace& workspace : result.workspaces) {
                QCOMPARE(workspace.prompts.size(), 1);
                QCOMPARE(workspace.prompts.first().id, "nope-" + workspace.id);
                const QByteArray bytes = env.readFile(workspaceFile(workspace.id + ".yaml"));
                QCOMPARE(workspace.fileVersion->contentHash,
                         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
                QVERIFY(result.workspaceMetadata.contains(workspace.id));
            }
        }
    }

    // The order is by code point, not alphabetical: "B" (0x42) comes before "a" (0x61). An
    // upper-case extension such as .YML is still read.
    void codePointOrder() {
        TestEnvironment env;
        env.writeFile(workspaceFile("c.YML"), promptFile("c"));
        env.writeFile(workspaceFile("a.yaml"), promptFile("a"));
        env.writeFile(workspaceFile("B.yaml"), promptFile("b"));
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QCOMPARE(workspaceIDs(result), (QStringList{"B", "a", "c"}));
    }

    // The first file in code-point order wins the id; the other two each add a warning, which
    // gives the suffix count of 2. Duplicate files are warnings, not issues.
    void aSecondFileWithTheSameWorkspaceIDIsNotLoaded() {
        TestEnvironment env;
        // Code-point order: "a.YAML", then "a.yaml", then "a.yml".
        env.writeFile(workspaceFile("a.yml"), promptFile("third"));
        env.writeFile(workspaceFile("a.yaml"), promptFile("second"));
        env.writeFile(workspaceFile("a.YAML"), promptFile("first"));
        env.writeFile(workspaceFile("b.yaml"), promptFile("b"));
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QCOMPARE(workspaceIDs(result), (QStringList{"a", "b"}));
        QCOMPARE(result.workspaces.first().prompts.first().id, QStringLiteral("first"));
        QCOMPARE(result.workspaces.first().fileURL, QDir(env.home()).filePath(workspaceFile("a.YAML")));
        QVERIFY(result.issues.isEmpty());
        QVERIFY(result.statusMessage.contains(L10n::string(L10N("status.warning.suffix"), AppLanguage::english, 2)));
        // Nothing is lost: the files that were not loaded stay as they are.
        QCOMPARE(env.readFile(workspaceFile("a.yml")), promptFile("third"));
    }

    // Duplicate prompt ids are renamed across the workspaces in load order. b's "x" becomes "x-2",
    // c's "x" becomes "x-3" because "x-2" is taken, d's "x-2" becomes "x-2-2", and d's empty id
    // takes the slug of its title. That makes four warnings.
    void uniqueIDs() {
        TestEnvironment env;
        env.writeFile(workspaceFile("a.yaml"), promptFile("x"));
        env.writeFile(workspaceFile("b.yaml"), promptFile("x"));
        env.writeFile(workspaceFile("c.yaml"), promptFile("x"));
        env.writeFile(workspaceFile("d.yaml"), promptFile("x-2") + "  - id: \"\"\n    title: Hello World!\n");
        PromptConfigLoader loader = englishLoader(env);
        const PromptLoadResult result = loader.loadAllConfigs();
        QStringList ids;
        for (const PromptWorkspace& workspace : result.workspaces) {
            for (const PromptItem& prompt : workspace.prompts) {
                ids.append(prompt.id);
            }
        }
        QCOMPARE(ids, (QStringList{"x", "x-2", "x-3", "x-2-2", "hello-world"}));
        QCOMPARE(loader.warnings().size(), 4);
        QCOMPARE(loader.warnings().first(),
                 L10n::string(L10N("warning.duplicate.prompt.id"), AppLanguage::english, "x", "x-2"));
        const QString suffix = L10n::string(L10N("status.warning.suffix"), AppLanguage::english, 4);
        QVERIFY(suffix.contains(QLatin1Char('4')));
        // The count 4 is the number of loaded files, here four workspaces and no global file.
        QCOMPARE(result.statusMessage, L10n::string(L10N("status.loaded.configs"), AppLanguage::english, 4, suffix));

        // A new load starts without the warnings of the last one.
        QFile::remove(QDir(env.home()).filePath(workspaceFile("b.yaml")));
        QFile::remove(QDir(env.home()).filePath(workspaceFile("c.yaml")));
        QFile::remove(QDir(env.home()).filePath(workspaceFile("d.yaml")));
        loader.loadAllConfigs();
        QVERIFY(loader.warnings().isEmpty());
    }

    // A prompt written without an id gets one derived from its file, its title and how many
    // prompts of that title the file has before it: the same at every load, in any home folder,
    // through either reader, with nothing written into the file.
    void promptsWithoutIDsGetTheSameIDsAtEveryLoad() {
        const QByteArray global = "prompts:\n  - title: \"Review\"\n    text: r\n  - title: \"Plan\"\n    text: p\n";
        const QByteArray workspace = "workspace:\n  name: Web\n\nprompts:\n"
                                     "  - title: \"Review\"\n    text: first\n"
                                     "  - title: \"Review\"\n    text: second\n"
                                     "  - id: \"kept\"\n    title: \"Plan\"\n    text: p\n"
                                     "  - text: untitled\n";
        // Global prompts first, then each workspace's prompts in order. ids[0] and ids[1] are
        // global, ids[2] to ids[5] are from web.yaml, and ids[4] is the explicit "kept".
        const auto idsOf = [](const PromptLoadResult& result) {
            QStringList ids;
            for (const PromptItem& prompt : result.globalPrompts) {
                ids.append(prompt.id);
            }
            for (const PromptWorkspace& loaded : result.workspaces) {
                for (const PromptItem& prompt : loaded.prompts) {
                    ids.append(prompt.id);
                }
            }
            return ids;
        };
        TestEnvironment env;
        env.writeFile(".orris-hollows/global.yaml", global);
        env.writeFile(workspaceFile("web.yaml"), workspace);
        PromptConfigLoader loader = englishLoader(env);
        const QStringList ids = idsOf(loader.loadAllConfigs());
        QVERIFY(loader.warnings().isEmpty());
        QCOMPARE(ids.size(), 6);
        QCOMPARE(ids[4], QStringLiteral("kept"));
        // The same title in two files, and twice in one file, gives three ids.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 6);
        // Every derived id is a name-based SHA-1 UUID, written in upper case without braces.
        for (const QString& id : {ids[0], ids[1], ids[2], ids[3], ids[5]}) {
            const QUuid uuid = QUuid::fromString(id);
            QVERIFY2(!uuid.isNull() && uuid.version() == QUuid::Sha1, qPrintable(id));
            QCOMPARE(id, uuid.toString(QUuid::WithoutBraces).toUpper());
        }
        QCOMPARE(idsOf(loader.loadAllConfigs()), ids);

        // Another home, another language, and a byte order mark that sends the file to the other
        // reader: the same ids. The files themselves are not touched.
        TestEnvironment elsewhere;
        elsewhere.writeFile(".orris-hollows/global.yaml", global);
        const QString path = elsewhere.writeFile(workspaceFile("web.yaml"), "\xEF\xBB\xBF" + workspace);
        const PromptLoadResult chinese =
            PromptConfigLoader(elsewhere.environment(), [] { return AppLanguage::zhHans; }).loadAllConfigs();
        QCOMPARE(idsOf(chinese), ids);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), "\xEF\xBB\xBF" + workspace);

        // The file is part of the id: the same prompts under another name are other prompts.
        QVERIFY(QFile::rename(path, QDir(elsewhere.home()).filePath(workspaceFile("api.yaml"))));
        const QStringList renamed = idsOf(englishLoader(elsewhere).loadAllConfigs());
        QCOMPARE(renamed.mid(0, 2), ids.mid(0, 2));
        QVERIFY(renamed[2] != ids[2] && renamed[3] != ids[3] && renamed[5] != ids[5]);

        // A project's file, read on its own, keeps its ids too.
        const QString project = env.writeFile("shop/.orris-hollows.yaml", workspace);
        const QList<PromptItem> first = loader.parseConfig(project, "shop")->prompts;
        QCOMPARE(loader.parseConfig(project, "shop")->prompts, first);
        QVERIFY(first[0].id != ids[2]);
    }

    // Of two prompts with one title, the second is told apart by the first one standing before
    // it, with or without an id: giving the first an id leaves the second's id, and so what is
    // kept under it (usage, remembered values), where it was.
    void anIDGivenToOnePromptLeavesTheNextOfItsTitleAlone_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("byte reader") << QByteArray();
        QTest::newRow("text reader (byte order mark)") << QByteArray("\xEF\xBB\xBF");
    }
    void anIDGivenToOnePromptLeavesTheNextOfItsTitleAlone() {
        QFETCH(QByteArray, start);
        // The first prompt gets an id only when firstID is not empty. The trailing indent in the
        // argument lines the title up under the inserted id line.
        const auto file = [&start](const QByteArray& firstID) {
            return start + "prompts:\n  - " + firstID + "title: \"Review\"\n    text: first\n" +
                   "  - title: \"Review\"\n    text: second\n";
        };
        TestEnvironment env;
        env.writeFile(workspaceFile("web.yaml"), file(""));
        PromptConfigLoader loader = englishLoader(env);
        const QList<PromptItem> before = loader.loadAllConfigs().workspaces.value(0).prompts;
        QCOMPARE(before.size(), 2);
        QVERIFY(before[0].id != before[1].id);

        env.writeFile(workspaceFile("web.yaml"), file("id: \"mine\"\n    "));
        const QList<PromptItem> after = loader.loadAllConfigs().workspaces.value(0).prompts;
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].id, QStringLiteral("mine"));
        QCOMPARE(after[1].text, QStringLiteral("second"));
        // The second prompt keeps its earlier id after the first gains one, so whatever is stored
        // under that id stays attached.
        QCOMPARE(after[1].id, before[1].id);
    }

    // Rules shown by the rows: letters of any script, digits and underscores are kept and
    // lower-cased. Each blank becomes a hyphen, without merging runs. Other punctuation is
    // dropped, and hyphens at either end are trimmed. A slug with nothing left becomes
    // "workspace".
    void slugs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("words") << "Hello World!"
                               << "hello-world";
        QTest::newRow("accents and underscore") << " Été_2024 "
                                                << "été_2024";
        QTest::newRow("nothing left") << "!!!"
                                      << "workspace";
        QTest::newRow("runs of blanks kept") << "a  b"
                                             << "a--b";
        QTest::newRow("outer hyphens trimmed") << "-x-"
                                               << "x";
        QTest::newRow("other scripts") << "代码 审查"
                                       << "代码-审查";
        QTest::newRow("digits and marks") << "v2 café"
                                          << "v2-café";
    }
    void slugs() {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(PromptConfigLoader::slug(text), slug);
    }

    void fileIssues() {
        TestEnvironment env;
        env.writeFile(workspaceFile("good.yaml"), promptFile("g"));
        // Files whose bytes are not valid UTF-8 are reported as invalid UTF-8 rather than as a
        // format issue.
        env.writeFile(workspaceFile("notes.yaml"), "prompts:\n  - id: \"\xff\xfe\"\n");
        env.writeFile(workspaceFile("plain.yaml"), "just: text\n");
        env.writeFile(workspaceFile("overlong.yaml"), "prompts:\n  - id: \xc0\xaf\n");
        // A dangling link is unreadable. A link to a readable prompt file loads as its own
        // workspace, named after the link.
        QVERIFY(QFile::link("missing-target.yaml", QDir(env.home()).filePath(workspaceFile("dangling.yaml"))));
        QVERIFY(QFile::link("good.yaml", QDir(env.home()).filePath(workspaceFile("link.yaml"))));

        PromptConfigLoader loader = englishLoader(env);
        const PromptLoadResult result = loader.loadAllConfigs();
        // Issues follow the files' code-point order, just as workspaces do.
        QCOMPARE(issueIDs(result), (QStringList{
                                       "workspace:dangling.yaml:config.issue.unreadable",
                                       "workspace:notes.yaml:config.issue.invalid.utf8",
                                       "workspace:overlong.yaml:config.issue.invalid.utf8",
                                       "workspace:plain.yaml:config.issue.invalid.format",
                                   }));
        const PromptConfigIssue& first = result.issues.first();
        QCOMPARE(first.kind, PromptConfigIssueKind::unreadable);
        QCOMPARE(first.sourceKind, PromptConfigSourceKind::workspace);
        QCOMPARE(first.displayName, QStringLiteral("dangling.yaml"));
        QCOMPARE(first.message, english("config.issue.unreadable"));
        QCOMPARE(workspaceIDs(result), (QStringList{"good", "link"}));
        QCOMPARE(result.statusMessage,
                 L10n::string(L10N("status.loaded.configs"), AppLanguage::english, 2,
                              L10n::string(L10N("status.warning.suffix"), AppLanguage::english, 1)));
    }

    // A folder, pipe, device or socket, or a link to one, where a prompt file is expected is
    // unreadable: reported at once, without waiting on a pipe that has no writer, and the other
    // files load.
    void whatIsNoRegularFileIsUnreadable_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << workspaceFile("x.yaml") << "directory";
        QTest::newRow("fifo") << workspaceFile("x.yaml") << "fifo";
        QTest::newRow("socket") << workspaceFile("x.yaml") << "socket";
        QTest::newRow("link to /dev/null") << workspaceFile("x.yaml") << "link to /dev/null";
        QTest::newRow("link to /dev/zero") << workspaceFile("x.yaml") << "link to /dev/zero";
        QTest::newRow("link to a folder") << workspaceFile("x.yaml") << "link to directory";
        QTest::newRow("link to a fifo") << workspaceFile("x.yaml") << "link to fifo";
        QTest::newRow("link to a socket") << workspaceFile("x.yaml") << "link to socket";
        QTest::newRow("global file a fifo") << ".orris-hollows/global.yaml"
                                            << "fifo";
    }
    void whatIsNoRegularFileIsUnreadable() {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        TestEnvironment env;
        env.writeFile(workspaceFile("good.yaml"), promptFile("g"));
        // makeNonRegularFile builds the row's kind at the path. Each row has exactly one bad file,
        // so exactly one unreadable issue is expected, and the good file still loads.
        QVERIFY(makeNonRegularFile(QDir(env.home()).filePath(file), kind));
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        // The global file reports under the "global:" source, and workspace files under
        // "workspace:".
        const bool global = file.endsWith(QLatin1String("global.yaml"));
        const QString name = QFileInfo(file).fileName();
        QCOMPARE(issueIDs(result),
                 QStringList{(global ? "global:" : "workspace:") + name + ":config.issue.unreadable"});
        const PromptConfigIssue& issue = result.issues.first();
        QCOMPARE(issue.kind, PromptConfigIssueKind::unreadable);
        QCOMPARE(issue.sourceKind, global ? PromptConfigSourceKind::global : PromptConfigSourceKind::workspace);
        QCOMPARE(issue.message, english("config.issue.unreadable"));
        QCOMPARE(issue.fileURL, QDir(env.home()).filePath(file));
        QCOMPARE(workspaceIDs(result), QStringList{"good"});
    }

    // A byte order mark at the start of a file belongs to no line, so a section line may follow
    // it; a second one is a character of the line.
    void aByteOrderMarkStartsNoLine() {
        TestEnvironment env;
        // Only "marked.yaml" loads: one leading mark is skipped, but a second one makes the first
        // line no longer a section line.
        env.writeFile(workspaceFile("marked.yaml"), "\xEF\xBB\xBFprompts:\n  - id: m\n");
        env.writeFile(workspaceFile("twice.yaml"), "\xEF\xBB\xBF\xEF\xBB\xBFprompts:\n  - id: t\n");
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QCOMPARE(workspaceIDs(result), QStringList{"marked"});
        QCOMPARE(issueIDs(result), QStringList{"workspace:twice.yaml:config.issue.invalid.format"});
    }

    void emptyGlobalFile() {
        TestEnvironment env;
        // An empty global file is an invalid-format issue. Because a global file exists, no
        // samples appear either, which leaves an empty result with the no-prompts status.
        env.writeFile(".orris-hollows/global.yaml", "");
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QCOMPARE(issueIDs(result), QStringList{"global:global.yaml:config.issue.invalid.format"});
        QCOMPARE(result.issues.first().sourceKind, PromptConfigSourceKind::global);
        QVERIFY(!result.showsTransientSamples);
        QVERIFY(result.globalPrompts.isEmpty() && result.workspaces.isEmpty() && result.workspaceMetadata.isEmpty());
        QCOMPARE(result.statusMessage, L10n::string(L10N("status.config.no.prompts"), AppLanguage::english, ""));
    }

    void perFileLimit() {
        TestEnvironment env;
        // The per-file limit is 1'048'576 bytes: one byte over is refused, and exactly that size
        // loads. The refused global file leaves no metadata entry.
        env.writeFile(".orris-hollows/global.yaml", promptFileOfSize("g", 1'048'577));
        env.writeFile(workspaceFile("exact.yaml"), promptFileOfSize("e", 1'048'576));
        env.writeFile(workspaceFile("small.yaml"), promptFile("s"));
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        QCOMPARE(issueIDs(result), QStringList{"global:global.yaml:config.issue.per.file.limit"});
        QCOMPARE(result.issues.first().kind, PromptConfigIssueKind::perFileLimitExceeded);
        QVERIFY(result.globalPrompts.isEmpty());
        QCOMPARE(workspaceIDs(result), (QStringList{"exact", "small"}));
        QVERIFY(!result.workspaceMetadata.contains(PromptConfigLoader::globalMetadataKey));
    }

    void aggregateLimit_data() {
        QTest::addColumn<qsizetype>("fileSize");
        QTest::addColumn<int>("refused");           // index of the first refused large file
        QTest::addColumn<bool>("createdInReverse"); // the folder then lists them in another order
        // Ten files of 1'000'000 bytes make 10'000'000, and the eleventh would make 11'000'000,
        // which is over the 10'485'760 total, so f10 is refused. All rows refuse index 10.
        QTest::newRow("eleven of 1,000,000 bytes") << qsizetype(1'000'000) << 10 << false;
        QTest::newRow("eleven, created last to first") << qsizetype(1'000'000) << 10 << true;
        QTest::newRow("ten that fill the limit exactly") << qsizetype(1'048'576) << 10 << false;
    }
    void aggregateLimit() {
        QFETCH(qsizetype, fileSize);
        QFETCH(int, refused);
        QFETCH(bool, createdInReverse);
        TestEnvironment env;
        QStringList expected;
        for (int i = 0; i < 11; ++i) {
            // In reverse mode f10 is written first and f00 last. The expected list stays f00 to
            // f09, so the limit is applied in name order, not creation order.
            const int number = createdInReverse ? 10 - i : i;
            const QString id = QStringLiteral("f%1").arg(number, 2, 10, QLatin1Char('0'));
            env.writeFile(workspaceFile(id + ".yaml"), promptFileOfSize(id, fileSize));
        }
        for (int i = 0; i < refused; ++i) {
            expected.append(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        // Sorted after the large files; loads when it still fits.
        env.writeFile(workspaceFile("zz-small.yaml"), promptFile("small"));
        const PromptLoadResult result = englishLoader(env).loadAllConfigs();
        // promptFile("small") is 40 bytes. 10'000'000 + 40 fits within 10'485'760, while ten files
        // of 1'048'576 already fill the total, so the small file is then refused as well.
        const bool smallFits = 10 * fileSize + promptFile("small").size() <= 10'485'760;
        if (smallFits) {
            expected.append("zz-small");
        }
        QCOMPARE(workspaceIDs(result), expected);
        QStringList issues{QStringLiteral("workspace:f%1.yaml:config.issue.aggregate.limit").arg(refused)};
        if (!smallFits) {
            issues.append("workspace:zz-small.yaml:config.issue.aggregate.limit");
        }
        QCOMPARE(issueIDs(result), issues);
        QCOMPARE(result.issues.first().kind, PromptConfigIssueKind::aggregateLimitExceeded);
    }

    void readStopsAtTheLimitWhateverTheClaimedSize() {
        // Files in /proc claim a size of 0 and still give bytes: the read must stop at the limit.
        TestEnvironment env;
        QDir(env.home()).mkpath(workspacesDir);
        // A 64-byte limit is far below what this file yields, so the loader must count bytes as it
        // reads rather than trust the size the file reports.
        QVERIFY(QFile::link("/proc/self/maps", QDir(env.home()).filePath(workspaceFile("maps.yaml"))));
        PromptConfigLimits limits;
        limits.perFileBytes = 64;
        const PromptLoadResult result = englishLoader(env, limits).loadAllConfigs();
        QCOMPARE(issueIDs(result), QStringList{"workspace:maps.yaml:config.issue.per.file.limit"});
    }

    void projectFiles() {
        TestEnvironment env;
        const QString path =
            env.writeFile("project/.orris-hollows.yaml",
                          "workspace:\n  match_paths:\n    - ./api\nprompts:\n  - id: p\n    title: P\n");
        PromptConfigLoader loader = englishLoader(env);
        const std::optional<PromptWorkspace> workspace = loader.parseConfig(path, "project");
        QVERIFY(workspace);
        // Without a workspace name, a project workspace is named after the name passed to
        // parseConfig. Its match paths are kept as written, relative.
        QCOMPARE(workspace->name, QStringLiteral("project"));
        QCOMPARE(workspace->matchPaths, QStringList{"./api"});
        QCOMPARE(workspace->prompts.size(), 1);
        QCOMPARE(workspace->fileURL, std::optional(path));
        QVERIFY(workspace->fileVersion);

        // Not checked for structure, but guarded like every file we read.
        QVERIFY(loader.parseConfig(env.writeFile("p2/.orris-hollows.yml", "title: no structure\n"), "p2"));
        const QString fifo = QDir(env.home()).filePath("p3.yaml");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(!loader.parseConfig(fifo, "p3"));
        QVERIFY(!loader.parseConfig(env.writeFile("p4.yaml", QByteArray(1'048'577, '#')), "p4"));
        QVERIFY(!loader.parseConfig(env.writeFile("p5.yaml", "prompts:\n  - id: \xff\n"), "p5"));
        QCOMPARE(loader.warnings().size(), 3);
        // The read-failure warning names only the file name, not the full path.
        QCOMPARE(loader.warnings().first(),
                 L10n::string(L10N("error.config.read.failed"), AppLanguage::english, "p3.yaml"));
    }

    void backgroundLoad() {
        TestEnvironment env;
        env.setPreferredLanguages({"zh-Hans-CN"});
        env.writeFile(workspaceFile("a.yaml"), promptFile("x"));
        env.writeFile(workspaceFile("b.yaml"), promptFile("x"));
        // The system language with "zh-Hans-CN" preferred resolves to Chinese, so a background
        // load must equal this synchronous Chinese load.
        const PromptLoadResult expected =
            PromptConfigLoader(env.environment(), [] { return AppLanguage::zhHans; }).loadAllConfigs();

        BackgroundPromptConfigLoader background(env.environment());
        QCOMPARE(background.limits(), PromptConfigLimits());
        std::optional<PromptLoadResult> delivered;
        QThread* deliveredOn = nullptr;
        QObject context;
        // The continuation is bound to a context object living on the test's thread, and the
        // result must arrive there, not on the worker.
        background.loadAllConfigs(AppLanguage::system).then(&context, [&](const PromptLoadResult& result) {
            delivered = result;
            deliveredOn = QThread::currentThread();
        });
        QTRY_VERIFY(delivered.has_value());
        QCOMPARE(deliveredOn, QThread::currentThread());
        QCOMPARE(*delivered, expected);
    }

    void backgroundLoadsRunInOrderAndAlwaysOfferSamples() {
        TestEnvironment env;
        // The stored dismissal is set, yet every background load must still show samples.
        env.defaults()->setBool(PromptConfigLoader::transientSamplesDismissedKey, true);
        BackgroundPromptConfigLoader background(env.environment());
        QStringList finished;
        QObject context;
        // Three loads are queued without waiting. Their status texts, which differ by language,
        // must arrive in the order the loads were asked for.
        for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans, AppLanguage::english}) {
            background.loadAllConfigs(language).then(&context, [&finished](const PromptLoadResult& result) {
                QVERIFY(result.showsTransientSamples);
                finished.append(result.statusMessage);
            });
        }
        const QString englishStatus = english("status.config.missing.samples");
        const QString chineseStatus = L10n::string(L10N("status.config.missing.samples"), AppLanguage::zhHans);
        QTRY_COMPARE(finished, (QStringList{englishStatus, chineseStatus, englishStatus}));
    }
};

QTEST_GUILESS_MAIN(ConfigLoaderTest)
#include "tst_configloader.moc"
