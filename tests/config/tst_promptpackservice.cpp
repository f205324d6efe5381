/*
 * Exercises PromptPackService end to end: parsing pack text or a pack file into an import preview,
 * refusing bad packs with localised messages, installing a pack as a workspace file, and serving
 * the built-in packs per language. Most slots build a fresh TestEnvironment and a service whose
 * language provider answers English, so refusals can be compared with the English string of their
 * key. Installed results are read back through PromptConfigLoader, which ties the installer's
 * output to what a later load sees. The file-based cases create real links, FIFOs and folders, so
 * they rely on a POSIX file system.
 */
#include "TestEnvironment.h"

#include "config/PromptConfigLoader.h"
#include "config/PromptPackService.h"
#include "config/PromptYAMLEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

// Relative to the test home, this is where installs write workspace files; it is only used to
// check that a failed install leaves nothing there.
const QString workspacesDir = QStringLiteral(".orris-hollows/workspaces");

// A pack file with `count` prompts p1, p2 ... after the given header lines.
QString packText(int count, const QString& header = QString()) {
    // The header goes first, then a workspace named Team, which is why a pack installed from this
    // text gets the id team. For example packText(2) yields prompts p1 and p2, titled Prompt 1 and
    // Prompt 2, each with a literal text block.
    QString text = header + QStringLiteral("workspace:\n  name: \"Team\"\nprompts:\n");
    for (int i = 1; i <= count; ++i) {
        // arg(i) fills every %1, so the id, title and text of one prompt all carry the same
        // number.
        text += QStringLiteral("  - id: p%1\n    title: Prompt %1\n    text: |\n      Do step %1.\n").arg(i);
    }
    return text;
}

QString english(const QString& key) {
    // Tests compare against this only while the service is the English one from englishService; a
    // service in another language would report different text for the same key.
    return L10n::string(key, AppLanguage::english);
}

PromptPackService englishService(const TestEnvironment& env) {
    // The provider lambda fixes the reporting language to English for every call on this service.
    return PromptPackService(env.environment(), [] { return AppLanguage::english; });
}

QString errorMessage(const Result<PromptPackImportPreview>& result) {
    // The message is read only for a failed result, and a successful one yields an empty string,
    // so this can be passed to QVERIFY2 before the outcome is known.
    return result.ok() ? QString() : result.error().message;
}

QStringList ids(const QList<PromptItem>& prompts) {
    // Keeps the prompts' order, so list comparisons check renumbering and order together.
    QStringList result;
    for (const PromptItem& prompt : prompts) {
        result.append(prompt.id);
    }
    return result;
}

} // namespace

class PromptPackServiceTest : public QObject {
    Q_OBJECT

private slots:
    // Text with neither a pack nor a workspace header falls back on the default name, its slug as
    // id and version 1.0.0, and the workspace takes that same name and id.
    void headerDefaults() {
        TestEnvironment env;
        const auto preview = englishService(env).parseImportPreviewFromText(
            QStringLiteral("prompts:\n  - id: a\n    title: A\n    text: x\n"));
        QVERIFY2(preview.ok(), qPrintable(errorMessage(preview)));
        const PromptPackMetadata& metadata = preview->pack.metadata;
        QCOMPARE(metadata.name, QStringLiteral("Prompt Pack"));
        QCOMPARE(metadata.id, QStringLiteral("prompt-pack"));
        QCOMPARE(metadata.version, QStringLiteral("1.0.0"));
        QVERIFY(metadata.description.isEmpty() && metadata.author.isEmpty());
        QCOMPARE(preview->pack.workspace.name, QStringLiteral("Prompt Pack"));
        QCOMPARE(preview->pack.workspace.id, QStringLiteral("prompt-pack"));
    }

    void headerValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PromptPackMetadata>("expected");
        // The initialiser order is id, name, description, version, author. Quoting follows YAML:
        // the escaped double quotes give Team "A" and the doubled single quote gives It's.
        QTest::newRow("as the writer puts it")
            << "pack:\n  id: \"p\"\n  name: \"Team \\\"A\\\"\"\n  description: 'It''s'\n  version: \"2.0\"\n"
               "  author: \"Ann\"\nworkspace:\n  name: W\n"
            << PromptPackMetadata{"p", "Team \"A\"", "It's", "2.0", "Ann"};
        // The pack block may follow the workspace block and may contain a blank line. The name is
        // trimmed to My Pack and, since no id is given, the id is its slug, my-pack.
        QTest::newRow("anywhere, any order, id from the name")
            << "workspace:\n  name: W\npack:\n  author: Bo\n\n  name:  My Pack  \n"
            << PromptPackMetadata{"my-pack", "My Pack", "", "1.0.0", "Bo"};
        // The header ends at the first unindented line, so the author under workspace stays empty.
        QTest::newRow("a key after an unindented line is not in the header")
            << "pack:\n  name: In\nworkspace:\n  author: Out\n"
            << PromptPackMetadata{"in", "In", "", "1.0.0", ""};
        // Only space indentation continues the header; a tab-indented line closes it just as an
        // unindented one does.
        QTest::newRow("a tab-indented line ends the header") << "pack:\n  name: In\n\tauthor: Out\n"
                                                             << PromptPackMetadata{"in", "In", "", "1.0.0", ""};
        // Keys match exactly: namespace is not name, and name with a blank before the colon is
        // ignored. An id given with an empty value yields an empty id, not one made from the name.
        QTest::newRow("longer keys and a blank before the colon do not match")
            << "pack:\n  namespace: x\n  name : y\n  id: \n"
            << PromptPackMetadata{"", "Prompt Pack", "", "1.0.0", ""};
        // The nested pack line is passed over rather than ending the header, so the name after it
        // is still read.
        QTest::newRow("a repeated pack line is skipped") << "pack:\n  pack:\n  name: N\n"
                                                         << PromptPackMetadata{"n", "N", "", "1.0.0", ""};
        // A key seen twice keeps its first value, and the id follows that value: one.
        QTest::newRow("the first of two values wins") << "pack:\n  name: One\n  name: Two\n"
                                                      << PromptPackMetadata{"one", "One", "", "1.0.0", ""};
    }
    void headerValues() {
        QFETCH(QString, text);
        QFETCH(PromptPackMetadata, expected);
        // parseMetadata is static and needs no environment; the comparison covers every field of
        // the struct at once.
        QCOMPARE(PromptPackService::parseMetadata(text), expected);
    }

    void refusals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Every row must fail with the invalidPack code, and the message column pins which refusal
        // was chosen. An empty items list and an empty text share the same message.
        QTest::newRow("no items") << "pack:\n  name: P\nprompts:\n" << english("error.pack.no.prompts");
        QTest::newRow("empty text") << "" << english("error.pack.no.prompts");
        QTest::newRow("block without a title") << "prompts:\n  - id: a\n    text: x\n"
                                               << english("error.pack.prompt.required");
        QTest::newRow("block with a blank title") << "prompts:\n  - title: \"  \"\n    text: x\n"
                                                  << english("error.pack.prompt.required");
        QTest::newRow("block without a text") << "prompts:\n  - title: A\n    group: G\n"
                                              << english("error.pack.prompt.required");
        // A literal block marker with no indented lines under it yields no text, so the first
        // prompt is refused even though the second one is complete.
        QTest::newRow("text block without lines, refused after reading")
            << "prompts:\n  - title: A\n    text: |\n  - title: B\n    text: b\n"
            << english("error.pack.prompt.required");
        // The unknown agent name is substituted into the message, so the expected text is built
        // with the same argument.
        QTest::newRow("unknown agent") << "prompts:\n  - title: A\n    agent: robot\n    text: x\n"
                                       << L10n::string(L10N("error.invalid.agent"), AppLanguage::english,
                                                       QStringLiteral("robot"));
        // This is one more than the count accepted in fiveHundredPromptsInstall, which puts the
        // limit at exactly 500 prompts.
        QTest::newRow("501 prompts") << packText(501) << english("error.pack.too.many.prompts");
    }
    void refusals() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestEnvironment env;
        const auto preview = englishService(env).parseImportPreviewFromText(text);
        QVERIFY(!preview.ok());
        QVERIFY(PromptPackError::is(preview.error(), PromptPackError::Code::invalidPack));
        QCOMPARE(preview.error().message, message);
    }

    void messagesFollowTheLanguage() {
        TestEnvironment env;
        AppLanguage language = AppLanguage::zhHans;
        // The lambda captures language by reference, and the two calls below get different
        // messages, so the service asks the provider on each call rather than once at
        // construction.
        PromptPackService service(env.environment(), [&language] { return language; });
        QCOMPARE(service.parseImportPreviewFromText(QString()).error().message,
                 L10n::string(L10N("error.pack.no.prompts"), AppLanguage::zhHans));
        language = AppLanguage::english;
        QCOMPARE(service.parseImportPreviewFromText(QString()).error().message, english("error.pack.no.prompts"));
    }

    void fiveHundredPromptsInstall() {
        TestEnvironment env;
        PromptPackService service = englishService(env);
        // Five hundred prompts is the largest count the parser accepts; one more is refused in
        // refusals.
        const auto preview = service.parseImportPreviewFromText(packText(500));
        QVERIFY2(preview.ok(), qPrintable(errorMessage(preview)));
        QCOMPARE(preview->pack.workspace.prompts.size(), 500);
        const Result<PromptWorkspace> installed = service.install(preview->pack);
        QVERIFY(installed.ok());
        // The id comes from the workspace name Team in packText.
        QCOMPARE(installed->id, QStringLiteral("team"));
        PromptConfigLoader loader(env.environment(), [] { return AppLanguage::english; });
        // Reading back through the loader shows that the installed file holds exactly this one
        // workspace, with the previewed prompts unchanged.
        const PromptLoadResult loaded = loader.loadAllConfigs();
        QCOMPARE(loaded.workspaces.size(), 1);
        QCOMPARE(loaded.workspaces.first().prompts, preview->pack.workspace.prompts);
    }

    void sizeLimit() {
        TestEnvironment env;
        PromptPackService service = englishService(env);
        QString text = packText(1);
        // packText is ASCII, so its characters equal its UTF-8 bytes. The comment line adds '#',
        // the filler and '\n', which is two characters beyond the filler. With a filler of
        // 1,048,576 - size - 2 the total is exactly 1,048,576 bytes, the largest size accepted.
        text += QLatin1Char('#') + QString(1'048'576 - text.size() - 2, u'x') + QLatin1Char('\n');
        QCOMPARE(text.toUtf8().size(), 1'048'576);
        QVERIFY(service.parseImportPreviewFromText(text).ok());
        // One more byte, a leading space, makes 1,048,577, and the refusal says the pack is too
        // large.
        text.prepend(QLatin1Char(' '));
        const auto tooLarge = service.parseImportPreviewFromText(text);
        QVERIFY(!tooLarge.ok());
        QCOMPARE(tooLarge.error().message, english("error.pack.too.large"));
    }

    // Three prompts with id a, one with an empty id and one with a blank id show how collisions
    // and missing ids are resolved.
    void idsAreMadeUnique() {
        TestEnvironment env;
        const auto preview = englishService(env).parseImportPreviewFromText(QStringLiteral(
            "workspace:\n  name: W\n  match_paths:\n    - /src/app\nprompts:\n"
            "  - id: a\n    title: One\n    text: x\n  - id: a\n    title: Two\n    text: x\n"
            "  - id: a\n    title: Three\n    text: x\n  - id: \"\"\n    title: Hello World!\n    text: x\n"
            "  - id: \" \"\n    title: Hello World\n    text: x\n"));
        QVERIFY2(preview.ok(), qPrintable(errorMessage(preview)));
        // Duplicates get -2 and -3 in order. Empty and blank ids fall back on the title's slug,
        // and the second hello-world collides with the first, so it becomes hello-world-2.
        QCOMPARE(ids(preview->pack.workspace.prompts),
                 (QStringList{"a", "a-2", "a-3", "hello-world", "hello-world-2"}));
        // A pack never brings match paths.
        QVERIFY(preview->pack.workspace.matchPaths.isEmpty());
        // A preview is a user workspace that has not been written yet, so it has neither a file
        // path nor a file version.
        QCOMPARE(preview->pack.workspace.source, PromptWorkspaceSource::userWorkspace);
        QVERIFY(!preview->pack.workspace.fileURL && !preview->pack.workspace.fileVersion);
    }

    // A refused preview must leave no state on the service that changes the outcome of the next
    // parse.
    void aBadPreviewDoesNotSpoilTheNext() {
        TestEnvironment env;
        PromptPackService service = englishService(env);
        QVERIFY(!service
                     .parseImportPreviewFromText(QStringLiteral("prompts:\n  - title: A\n    agent: robot\n"
                                                                "    text: x\n"))
                     .ok());
        const auto next = service.parseImportPreviewFromText(packText(2));
        QVERIFY2(next.ok(), qPrintable(errorMessage(next)));
        QCOMPARE(next->pack.workspace.prompts.size(), 2);
    }

    void previewSummary() {
        TestEnvironment env;
        QString text = QStringLiteral("prompts:\n");
        // Seven prompts with repeated groups let the summary's order and de-duplication be seen.
        const QStringList groups = {"B", "A", "B", "C", "A", "D", "E"};
        for (int i = 0; i < groups.size(); ++i) {
            text += QStringLiteral("  - title: T%1\n    group: %2\n    text: x\n").arg(i).arg(groups[i]);
        }
        const auto preview = englishService(env).parseImportPreviewFromText(text);
        QVERIFY(preview.ok());
        // Groups come back in first-seen order without repeats: B, A, C, D, E. The titles are the
        // first five of the seven, T0 to T4.
        QCOMPARE(preview->groups(), (QStringList{"B", "A", "C", "D", "E"}));
        QCOMPARE(preview->sampleTitles(), (QStringList{"T0", "T1", "T2", "T3", "T4"}));
    }

    void previewFromFiles() {
        TestEnvironment env;
        PromptPackService service = englishService(env);
        // writeFile returns the full path of the file it wrote under the test home.
        const QString good = env.writeFile("packs/team.orris-hollows-pack.yaml", packText(3).toUtf8());
        const auto preview = service.parseImportPreview(good);
        QVERIFY2(preview.ok(), qPrintable(errorMessage(preview)));
        QCOMPARE(preview->pack.workspace.prompts.size(), 3);
        // A symbolic link to the regular pack file previews as the same pack, so links to regular
        // files are followed.
        QVERIFY(QFile::link(good, QDir(env.home()).filePath("packs/link.yaml")));
        QCOMPARE(service.parseImportPreview(QDir(env.home()).filePath("packs/link.yaml"))->pack, preview->pack);
    }

    void unusableFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // A path with nothing at it fails with the plain error for a missing file, not with a pack
        // message; the empty message column selects that check.
        QTest::newRow("missing") << "missing" << QString();
        // The link leads to /dev/zero, a device that never ends. It is refused as not a regular
        // file even though the link itself is followed.
        QTest::newRow("link to a device") << "zero" << english("error.pack.not.regular.file");
        QTest::newRow("fifo") << "fifo" << english("error.pack.not.regular.file");
        QTest::newRow("folder") << "folder" << english("error.pack.not.regular.file");
        // 2 MiB of filler after a valid pack is over the 1 MiB limit checked in sizeLimit.
        QTest::newRow("2 MB") << "large" << english("error.pack.too.large");
        // A lone 0xE9 byte followed by a newline is not valid UTF-8.
        QTest::newRow("not UTF-8") << "latin1" << english("error.pack.invalid.utf8");
    }
    void unusableFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestEnvironment env;
        // Each kind prepares the same path, pack.yaml in the test home; the missing kind leaves it
        // absent.
        const QString path = QDir(env.home()).filePath("pack.yaml");
        if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "large") {
            env.writeFile("pack.yaml", packText(1).toUtf8() + QByteArray(2 * 1024 * 1024, '#'));
        } else if (kind == "latin1") {
            env.writeFile("pack.yaml", "prompts:\n  - title: Caf\xe9\n    text: x\n");
        }
        // Installed before the call so that the failure's log line is captured.
        LogCapture log;
        const auto preview = englishService(env).parseImportPreview(path);
        QVERIFY(!preview.ok());
        if (message.isEmpty()) {
            QCOMPARE(preview.error(), AppError::posix(2));
        } else {
            QCOMPARE(preview.error().message, message);
        }
        // Every failure, the missing file included, logs the file starting from the home folder's
        // name, not as an absolute path.
        QVERIFY(log.contains(QStringLiteral("Preview prompt pack failed file=") + QFileInfo(env.home()).fileName() +
                             QStringLiteral("/pack.yaml error=")));
    }

    void installNamesAndUniqueFiles() {
        TestEnvironment env;
        PromptPackService service = englishService(env);
        PromptPack blank;
        // A name made only of blanks is replaced by my-workspace, both as the name and as the file
        // stem.
        blank.workspace.name = QStringLiteral(" \t\n");
        const Result<PromptWorkspace> unnamed = service.install(blank);
        QVERIFY(unnamed.ok());
        QCOMPARE(unnamed->name, QStringLiteral("my-workspace"));
        QCOMPARE(QFileInfo(*unnamed->fileURL).fileName(), QStringLiteral("my-workspace.yaml"));

        // builtInPacks returns the same list on every call for a language, which builtInPacks
        // below checks by address.
        const PromptPack& builtIn = PromptPackService::builtInPacks(AppLanguage::english).first();
        const Result<PromptWorkspace> first = service.install(builtIn);
        // Installing the same pack twice must not overwrite the first file. The second install
        // takes the -2 suffix in both id and file name, and keeps the name and prompts.
        const Result<PromptWorkspace> second = service.install(builtIn);
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(first->id, QStringLiteral("chatgpt-project-audit"));
        QCOMPARE(second->id, QStringLiteral("chatgpt-project-audit-2"));
        QCOMPARE(QFileInfo(*second->fileURL).fileName(), QStringLiteral("chatgpt-project-audit-2.yaml"));
        QCOMPARE(second->name, builtIn.workspace.name);
        QCOMPARE(second->prompts, builtIn.workspace.prompts);
        QVERIFY(second->matchPaths.isEmpty());
        // Unlike a preview, an installed workspace carries the version of the bytes written.
        QVERIFY(second->fileVersion);
    }

    void installNormalisesIDs() {
        TestEnvironment env;
        PromptPack pack;
        pack.workspace.name = QStringLiteral("Dup");
        PromptItem item;
        item.title = QStringLiteral("Same");
        item.text = QStringLiteral("x");
        item.id = QStringLiteral("a");
        // Two identical prompts and some match paths are built by hand, without the preview
        // parser.
        pack.workspace.prompts = {item, item};
        pack.workspace.matchPaths = {QStringLiteral("/src")};
        const Result<PromptWorkspace> installed = englishService(env).install(pack);
        QVERIFY(installed.ok());
        // Install itself renumbers duplicates and drops match paths, so a pack that bypasses the
        // preview is held to the same rules.
        QCOMPARE(ids(installed->prompts), (QStringList{"a", "a-2"}));
        QVERIFY(installed->matchPaths.isEmpty());
    }

    void aFailedInstallLeavesNoWorkspace() {
        TestEnvironment env;
        // While it lives, ScopedWriteFault makes writes under this environment fail.
        ScopedWriteFault fault(env);
        QVERIFY(!englishService(env).install(PromptPackService::builtInPacks(AppLanguage::english).first()).ok());
        // Listing with QDir::Hidden also catches a hidden temporary file, so nothing partly
        // written may remain.
        QCOMPARE(QDir(QDir(env.home()).filePath(workspacesDir)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void builtInPacks_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("firstName");
        // An explicit language ignores the preferred list. With system, the first preferred
        // language decides: en-GB gives English, and zh-CN wins over a later en.
        QTest::newRow("english") << AppLanguage::english << QStringList{"zh-Hans"} << "ChatGPT Project Audit Pack";
        QTest::newRow("chinese") << AppLanguage::zhHans << QStringList{"en-US"} << "ChatGPT 项目审计包";
        QTest::newRow("system english") << AppLanguage::system << QStringList{"en-GB"} << "ChatGPT Project Audit Pack";
        QTest::newRow("system chinese") << AppLanguage::system << QStringList{"zh-CN", "en"} << "ChatGPT 项目审计包";
    }
    void builtInPacks() {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, preferred);
        QFETCH(QString, firstName);
        const QList<PromptPack>& packs = PromptPackService::builtInPacks(language, preferred);
        QCOMPARE(packs.size(), 3);
        QCOMPARE(packs.first().metadata.name, firstName);
        QStringList packIDs;
        for (const PromptPack& pack : packs) {
            packIDs.append(pack.metadata.id);
            QCOMPARE(pack.metadata.version, QStringLiteral("1.0.0"));
            QCOMPARE(pack.metadata.author, QStringLiteral("Orris Hollows"));
            QCOMPARE(pack.workspace.id, pack.metadata.id);
            QVERIFY(pack.workspace.matchPaths.isEmpty() && !pack.workspace.fileURL && !pack.workspace.fileVersion);
            QCOMPARE(pack.workspace.prompts.size(), 4);
            for (const PromptItem& prompt : pack.workspace.prompts) {
                // Prompts of content-workflow carry no agent, while every prompt of the other two
                // packs is set to codex.
                QCOMPARE(prompt.agent,
                         pack.metadata.id == "content-workflow" ? std::nullopt : std::optional(AgentType::codex));
                QVERIFY(!prompt.isPinned && !prompt.shortcut && !prompt.tags.isEmpty());
            }
        }
        QCOMPARE(packIDs, (QStringList{"codex-project-audit", "agent-maintenance-loop", "content-workflow"}));
        QCOMPARE(ids(packs.first().workspace.prompts),
                 (QStringList{"audit-project", "rank-risks", "add-tests", "release-check"}));
        QCOMPARE(packs.first().workspace.prompts.first().tags, (QStringList{"audit", "review"}));
        // Built once per language: the same list every time.
        QCOMPARE(&PromptPackService::builtInPacks(language, preferred), &packs);
    }

    void builtInPacksSurviveExportAndPreview() {
        // Every built-in pack, written as a pack file, previews as the same pack.
        TestEnvironment env;
        // An English service parses the Chinese packs too, so reading a pack does not depend on
        // the language of its content.
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
            for (const PromptPack& pack : PromptPackService::builtInPacks(language)) {
                // encodePack turns the workspace and metadata into pack text, and parsing it back
                // must reproduce the metadata, the name and the prompts.
                const auto preview = englishService(env).parseImportPreviewFromText(
                    PromptYAMLEncoder::encodePack(pack.workspace, pack.metadata));
                QVERIFY2(preview.ok(), qPrintable(errorMessage(preview)));
                QCOMPARE(preview->pack.metadata, pack.metadata);
                QCOMPARE(preview->pack.workspace.name, pack.workspace.name);
                QCOMPARE(preview->pack.workspace.prompts, pack.workspace.prompts);
            }
        }
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT test
// class is defined in this source file.
QTEST_GUILESS_MAIN(PromptPackServiceTest)
#include "tst_promptpackservice.moc"
