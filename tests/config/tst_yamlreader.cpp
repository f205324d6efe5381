/*
 * Checks the line-based reader behind PromptConfigLoader on in-memory text.
 * hasValidConfigStructure judges a whole file's layout, and cleanScalar strips quoting from one
 * value. parseWorkspaceName and parseMatchPaths pick workspace fields, parsePrompts builds
 * PromptItem lists, and parseAgent maps agent words to types. The layout uses fixed indents:
 * top-level keys at 0, workspace keys and prompt items at 2, item keys at 4, and list or block
 * lines deeper. Parsing runs on a loader whose language provider answers English, so defaults come
 * out in English, and warnings gathered while parsing are read from the loader afterwards.
 */
#include "TestEnvironment.h"

#include "config/PromptConfigLoader.h"

#include <QTest>
#include <QUuid>

namespace {

// Builds the PromptItem a parse is expected to return; fields it does not set, such as isPinned
// and shortcut, keep their default values, and group defaults to the English default group.
PromptItem item(const QString& id, const QString& title, const QString& text, const QStringList& tags = {},
                std::optional<AgentType> agent = std::nullopt, const QString& group = QStringLiteral("Common")) {
    PromptItem prompt;
    prompt.id = id;
    prompt.title = title;
    prompt.group = group;
    prompt.agent = agent;
    prompt.text = text;
    prompt.tags = tags;
    return prompt;
}

// The provider returning English selects English default titles and groups; the constructor
// without a provider falls back to Simplified Chinese.
PromptConfigLoader englishLoader(const TestEnvironment& env) {
    return PromptConfigLoader(env.environment(), [] { return AppLanguage::english; });
}

} // namespace

class YamlReaderTest : public QObject {
    Q_OBJECT

private slots:
    void structure_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        // Shared opening of one prompt item; rows append item lines at indent 4 to test single
        // keys.
        const QString item = QStringLiteral("prompts:\n  - id: a\n");
        // A file with no section is rejected, even when it holds only comments, while an empty
        // prompts list is enough to pass.
        QTest::newRow("empty file") << "" << false;
        QTest::newRow("only comments") << "# notes\n   # more\n" << false;
        QTest::newRow("empty prompt list") << "prompts: []" << true;
        QTest::newRow("no section key") << "foo: bar\n" << false;
        QTest::newRow("top-level line without a field") << "prompts:\njust words\n" << false;
        QTest::newRow("workspace and prompts")
            << "workspace:\n  name: Web\n  match_paths:\n    - /src/web\n    - '/src/b'\nprompts:\n  - id: a\n"
               "    title: A\n"
            << true;
        QTest::newRow("workspace {}") << "workspace: {}\nprompts: []\n" << true;
        // The workspace and prompts keys take a nested block, or {} and [] respectively; any other
        // inline value is refused.
        QTest::newRow("workspace with a value") << "workspace: x\n" << false;
        QTest::newRow("prompts with a value") << "prompts: x\n" << false;
        // Keys inside the workspace block sit at exactly indent 2.
        QTest::newRow("workspace key indented by 4") << "workspace:\n    name: x\n" << false;
        QTest::newRow("workspace comment") << "workspace: # the web app\n  name: Web\n" << true;
        // Brackets are refused in match paths, and match_paths cannot take an inline value, yet an
        // unknown key may hold anything under it, both in workspace and at top level, because
        // unknown keys are not looked into.
        QTest::newRow("match path in brackets") << "workspace:\n  match_paths:\n    - [x]\n" << false;
        QTest::newRow("match_paths with a value") << "workspace:\n  match_paths: /x\n" << false;
        QTest::newRow("other workspace keys") << "workspace:\n  color: [red]\n" << true;
        QTest::newRow("other top-level key with anything below") << "pack:\n  id: x\n  weird: [ ]\nprompts: []\n"
                                                                 << true;
        // A hash in a plain value is accepted, but quoting is strict: a single quote inside single
        // quotes must be doubled, a double quote inside double quotes needs a backslash, and a
        // backslash before the closing quote leaves the string unclosed.
        QTest::newRow("comment after plain title") << item + "    title: Hello # note\n" << true;
        QTest::newRow("hash inside double quotes") << item + "    title: \"Hello # note\"\n" << true;
        QTest::newRow("doubled single quote") << item + "    title: 'it''s'\n" << true;
        QTest::newRow("lone single quote") << item + "    title: 'it's'\n" << false;
        QTest::newRow("escaped double quote") << item + "    title: \"a\\\"b\"\n" << true;
        QTest::newRow("unescaped double quote") << item + "    title: \"a\"b\"\n" << false;
        QTest::newRow("lone trailing backslash") << item + "    title: \"a\\\"\n" << false;
        // Null spellings in any letter case, and a tilde, are refused only as whole values: null
        // followed by more words, or in quotes, is text. An empty value after a key is refused
        // too.
        QTest::newRow("null") << item + "    title: null\n" << false;
        QTest::newRow("Null") << item + "    title: NuLL\n" << false;
        QTest::newRow("tilde") << item + "    group: ~\n" << false;
        QTest::newRow("null inside a value") << item + "    title: null island\n" << true;
        QTest::newRow("quoted null") << item + "    title: \"null\"\n" << true;
        QTest::newRow("empty scalar") << item + "    title:\n" << false;
        // A brace in a plain value is refused, as are tags in brackets, while comma-separated tags
        // and an empty [] pass.
        QTest::newRow("brace in a plain value") << item + "    title: a{b\n" << false;
        QTest::newRow("inline tags in brackets") << item + "    tags: [a, b]\n" << false;
        QTest::newRow("inline tags") << item + "    tags: a, b\n" << true;
        QTest::newRow("empty tag list") << item + "    tags: []\n" << true;
        QTest::newRow("dash tags") << item + "    tags:\n      - a\n      - \"b\"\n" << true;
        QTest::newRow("dash tag in brackets") << item + "    tags:\n      - [a]\n" << false;
        // Tabs are refused in key lines, in comments and on a line starting at column 0, yet
        // accepted inside a text line indented past the key and inside a folded block.
        QTest::newRow("tab in a key line") << item + "    title:\tA\n" << false;
        QTest::newRow("tab in a comment") << item + "    title: A # a\tb\n" << false;
        QTest::newRow("tab in text") << item + "    text: |\n      a\tb\n\t\n" << false;
        QTest::newRow("tab in indented text") << item + "    text: |\n      a\tb\n      \t\n" << true;
        // Content inside a text block is not checked, so brackets, braces, null, hashes and a line
        // reading prompts: all pass.
        QTest::newRow("anything in text") << item + "    text: |\n      [x] {y} null # z\n      prompts:\n" << true;
        QTest::newRow("folded text") << item + "    text: >\n      a\tb\n" << true;
        // A text value continued on a deeper line without | or > is refused.
        QTest::newRow("text that is not a block") << item + "    text: hi\n      more\n" << false;
        QTest::newRow("text block ends at indent 4") << item + "    text: |\n      a\n    title: x\n" << true;
        // The first key of an item must be a prompt key, while later unknown keys at indent 4 are
        // allowed.
        QTest::newRow("first key not a prompt key") << "prompts:\n  - name: x\n" << false;
        QTest::newRow("unknown key at indent 4") << item + "    color: [red]\n" << true;
        QTest::newRow("item line without dash") << "prompts:\n  id: a\n" << false;
        QTest::newRow("indent 4 before any item") << "prompts:\n    title: x\n" << false;
        // Indents 3 and 5 fail, and so does 6 when it is not inside a list or block.
        QTest::newRow("indent 3") << item + "   title: x\n" << false;
        QTest::newRow("indent 5") << item + "     title: x\n" << false;
        QTest::newRow("indent 6 outside a list") << item + "      title: x\n" << false;
        // CR LF endings pass, and so do the Unicode line separator, next-line and paragraph
        // separator characters used as line breaks.
        QTest::newRow("CR LF") << "prompts:\r\n  - id: a\r\n    text: |\r\n      x\r\n" << true;
        QTest::newRow("line and paragraph separators, next line")
            << QString::fromUtf8("prompts:\xE2\x80\xA8  - id: a\xC2\x85    title: A\xE2\x80\xA9") << true;
        // The reader does not strip a leading byte order mark, so the first line is not read as a
        // section and the file is refused.
        QTest::newRow("byte order mark before the section") << QChar(0xFEFF) + QStringLiteral("prompts: []") << false;
    }
    // Only the static check is called, so no loader or environment is built.
    void structure() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(PromptConfigLoader::hasValidConfigStructure(text), valid);
    }

    void cleaning_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("clean");
        // Plain values lose their outer blanks; quotes come off only when the value starts and
        // ends with the same quote mark.
        QTest::newRow("plain trimmed") << "  plain value \t"
                                       << "plain value";
        QTest::newRow("escaped quote") << "\"say \\\"hi\\\"\""
                                       << "say \"hi\"";
        // Inside double quotes only backslash-backslash and backslash-quote are undone, so
        // backslash n stays as two characters and no newline appears.
        QTest::newRow("doubled backslash") << "\"C:\\\\dir\""
                                           << "C:\\dir";
        QTest::newRow("backslash n stays") << "\"a\\nb\""
                                           << "a\\nb";
        // Between the outer quotes sit three backslashes and a quote: the first two backslashes
        // make one, and the third escapes the quote, giving a backslash followed by a quote.
        QTest::newRow("escaped backslash before quote") << "\"\\\\\\\"\""
                                                        << "\\\"";
        // Single-quoted values undo only doubled single quotes and leave backslashes as written.
        QTest::newRow("single quotes") << "'it''s'"
                                       << "it's";
        QTest::newRow("single quotes keep backslash") << "'a\\\"b'"
                                                      << "a\\\"b";
        // Blanks inside quotes survive trimming, and two quotes alone give an empty string.
        QTest::newRow("blanks inside quotes kept") << "\" x \""
                                                   << " x ";
        QTest::newRow("empty quotes") << "\"\""
                                      << "";
        // A lone quote, or different quote marks at each end, is not a quoted value and comes back
        // unchanged.
        QTest::newRow("lone quote") << "\""
                                    << "\"";
        QTest::newRow("unbalanced") << "\"x'"
                                    << "\"x'";
        // cleanScalar strips no comment; the hash and what follows stay in the value.
        QTest::newRow("comment kept") << "Hello # note"
                                      << "Hello # note";
    }
    void cleaning() {
        QFETCH(QString, raw);
        QFETCH(QString, clean);
        QCOMPARE(PromptConfigLoader::cleanScalar(raw), clean);
    }

    void workspaceName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("name");
        // The name is read at indent 2 under a workspace: line and cleaned like any scalar, so a
        // quoted hash survives.
        QTest::newRow("plain") << "workspace:\n  name: Web App\n" << std::optional<QString>("Web App");
        QTest::newRow("quoted with hash") << "workspace:\n  name: \"Web # 2\"\n" << std::optional<QString>("Web # 2");
        QTest::newRow("after other keys and blanks") << "workspace:\n  match_paths: []\n\n  name: 'W'\n"
                                                     << std::optional<QString>("W");
        // With a comment after workspace:, no block is opened and no name is found, although the
        // structure check accepts that same text.
        QTest::newRow("comment on the workspace line") << "workspace: # main\n  name: Web\n"
                                                       << std::optional<QString>();
        // Another top-level key closes the block; a later workspace: line opens it again, and the
        // first name found is returned.
        QTest::newRow("block left") << "workspace:\nprompts:\n  name: X\n" << std::optional<QString>();
        QTest::newRow("block reopened") << "workspace:\nother: 1\nworkspace:\n  name: Y\n"
                                        << std::optional<QString>("Y");
        QTest::newRow("first name wins") << "workspace:\n  name: A\n  name: B\n" << std::optional<QString>("A");
        // Lines inside a prompt's text block are skipped even when they read like a workspace
        // block, so no name is found.
        QTest::newRow("text lines are not keys")
            << "prompts:\n  - id: a\n    text: |\n      workspace:\n        name: X\nworkspace:\n  match_paths: []\n"
            << std::optional<QString>();
    }
    // parseWorkspaceName is a loader member, so each row builds an English loader in a fresh
    // environment.
    void workspaceName() {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, name);
        TestEnvironment env;
        QCOMPARE(englishLoader(env).parseWorkspaceName(text), name);
    }

    void matchPaths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        // Every dash line after a match_paths: key is cleaned and kept, while [] ends the list at
        // once, so the dash line after it is ignored.
        QTest::newRow("list") << "workspace:\n  match_paths:\n    - /src/web\n    - \"/src/a b\"\n    -   '/x'  \n"
                              << QStringList{"/src/web", "/src/a b", "/x"};
        QTest::newRow("empty list") << "workspace:\n  match_paths: []\n    - /no\n" << QStringList{};
        // The key is found without any workspace line, and blank lines or an indented line without
        // a dash keep the list open; a top-level key such as prompts: closes it, so /a and /b are
        // kept and /c is not.
        QTest::newRow("blank lines keep it open") << "match_paths:\n\n- /a\n\n  other\n- /b\nprompts:\n- /c\n"
                                                  << QStringList{"/a", "/b"};
        // Lists under every match_paths key are joined in file order.
        QTest::newRow("every list") << "workspace:\n  match_paths:\n    - /a\nx: 1\n  match_paths:\n    - /b\n"
                                    << QStringList{"/a", "/b"};
        QTest::newRow("text lines do not add paths")
            << "workspace:\n  match_paths:\n    - /a\nprompts:\n  - id: a\n    text: |\n      match_paths:\n"
               "      - /not-a-path\n"
            << QStringList{"/a"};
    }
    void matchPaths() {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        TestEnvironment env;
        QCOMPARE(englishLoader(env).parseMatchPaths(text), paths);
    }

    void prompts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<PromptItem>>("expected");

        // An item with only an id gets the English default title, and its text falls back to that
        // title.
        QTest::newRow("defaults") << "prompts:\n  - id: a\n" << QList{item("a", "Untitled Prompt", "Untitled Prompt")};
        // Dash lines before the prompts: section are not items.
        QTest::newRow("lines before prompts are ignored") << "workspace:\n  - id: x\n  title: y\nprompts: []\n"
                                                          << QList<PromptItem>{};
        // The parser strips no comment either, so a plain title keeps # note.
        QTest::newRow("comment stays in a plain title") << "prompts:\n  - id: a\n    title: Hello # note\n"
                                                        << QList{item("a", "Hello # note", "Hello # note")};
        QTest::newRow("hash in a quoted title") << "prompts:\n  - id: a\n    title: \"Hello # note\"\n"
                                                << QList{item("a", "Hello # note", "Hello # note")};
        // Escapes follow cleanScalar: backslash-quote and backslash-backslash are undone, and
        // backslash n stays two characters.
        QTest::newRow("escapes") << "prompts:\n  - id: a\n    title: \"say \\\"hi\\\" C:\\\\d \\n\"\n    text: x\n"
                                 << QList{item("a", "say \"hi\" C:\\d \\n", "x")};
        // Tags come in three forms. A dash list keeps each entry whole, even with a comma inside
        // quotes, and [] gives none. A comma list is trimmed with empty parts dropped, so "p, q ,,
        // r" gives three tags. A quoted comma list is still split after unquoting.
        QTest::newRow("tags in three forms")
            << "prompts:\n  - id: a\n    tags:\n      - one\n      - \"two, 2\"\n    text: x\n"
               "  - id: b\n    tags: []\n    text: x\n"
               "  - id: c\n    tags: p, q ,, r\n    text: x\n"
               "  - id: d\n    tags: \"p, q\"\n    text: x\n"
            << QList{item("a", "Untitled Prompt", "x", {"one", "two, 2"}), item("b", "Untitled Prompt", "x"),
                     item("c", "Untitled Prompt", "x", {"p", "q", "r"}), item("d", "Untitled Prompt", "x", {"p", "q"})};
        // A dash tag list closes when the next item starts, so item b gets no tags.
        QTest::newRow("dash tags as last key")
            << "prompts:\n  - id: a\n    tags:\n      - t\n  - id: b\n    text: y\n"
            << QList{item("a", "Untitled Prompt", "Untitled Prompt", {"t"}), item("b", "Untitled Prompt", "y")};
        // An item holding only a tag list is dropped, unlike one holding only a title, and its tag
        // does not carry into item b.
        QTest::newRow("only tags gives nothing and leaks nothing")
            << "prompts:\n  - tags:\n      - lost\n  - id: b\n"
            << QList{item("b", "Untitled Prompt", "Untitled Prompt")};
        // Block text loses the block indent of six and the blank lines before and after it; inner
        // blank lines, indent beyond six and trailing spaces stay.
        QTest::newRow("text block trimmed of outer blank lines")
            << "prompts:\n  - id: a\n    text: |\n\n      first\n\n        indented\n      last  \n\n\n"
            << QList{item("a", "Untitled Prompt", "first\n\n  indented\nlast  ")};
        // A line at indent 2 that starts a new item ends the block.
        QTest::newRow("block ends at the next item")
            << "prompts:\n  - id: a\n    text: |\n      one\n  - id: b\n    text: two\n"
            << QList{item("a", "Untitled Prompt", "one"), item("b", "Untitled Prompt", "two")};
        // Once in a block, a key at indent 4 and a top-level key are kept as text as written, so
        // "title: T" keeps its four spaces and sets no title.
        QTest::newRow("keys after the block are text")
            << "prompts:\n  - id: a\n    text: |\n      one\n    title: T\nother: x\n"
            << QList{item("a", "Untitled Prompt", "one\n    title: T\nother: x")};
        // A prompts: line at the block indent is text, and the deeper line under it keeps its two
        // extra spaces.
        QTest::newRow("a text line reading prompts: stays")
            << "prompts:\n  - id: a\n    text: |\n      Config keys:\n      prompts:\n        - id\n"
            << QList{item("a", "Untitled Prompt", "Config keys:\nprompts:\n  - id")};
        // An unindented prompts: line inside a block is dropped, and the block carries on with
        // "two".
        QTest::newRow("an unindented prompts: line is not text")
            << "prompts:\n  - id: a\n    text: |\n      one\nprompts:\n      two\n"
            << QList{item("a", "Untitled Prompt", "one\ntwo")};
        QTest::newRow("tab in text") << "prompts:\n  - id: a\n    text: |\n      a\tb\n"
                                     << QList{item("a", "Untitled Prompt", "a\tb")};
        // Each CR LF is read as two breaks, so the two text lines come out with an empty line
        // between them.
        QTest::newRow("CR LF gains empty lines") << "prompts:\r\n  - id: a\r\n    text: |\r\n      one\r\n      two\r\n"
                                                 << QList{item("a", "Untitled Prompt", "one\n\ntwo")};
        // In a folded block, lines at the block indent join with a space, a blank line becomes one
        // break, and a deeper line keeps its own line and extra indent: "one two", "three", "
        // kept", "four".
        QTest::newRow("folded block")
            << "prompts:\n  - id: a\n    text: >\n      one\n      two\n\n      three\n        kept\n      four\n"
            << QList{item("a", "Untitled Prompt", "one two\nthree\n  kept\nfour")};
        // A repeated key overwrites the earlier value, and the text default then follows the final
        // title.
        QTest::newRow("later key replaces") << "prompts:\n  - id: a\n    title: A\n    title: B\n"
                                            << QList{item("a", "B", "B")};
        // Agent words are matched loosely: Claude_Code maps to terminal, while ANY leaves the
        // agent empty and adds no warning.
        QTest::newRow("group and agent")
            << "prompts:\n  - id: a\n    group: Review\n    agent: Claude_Code\n    text: x\n"
               "  - id: b\n    agent: ANY\n    text: x\n"
            << QList{item("a", "Untitled Prompt", "x", {}, AgentType::terminal, "Review"),
                     item("b", "Untitled Prompt", "x")};
    }
    // Each row uses a fresh loader, so an empty warnings list means this row's parse raised none.
    void prompts() {
        QFETCH(QString, text);
        QFETCH(QList<PromptItem>, expected);
        TestEnvironment env;
        PromptConfigLoader loader = englishLoader(env);
        QCOMPARE(loader.parsePrompts(text), expected);
        QVERIFY(loader.warnings().isEmpty());
    }

    void pinnedAndShortcut() {
        TestEnvironment env;
        PromptConfigLoader loader = englishLoader(env);
        // pinned reads yes, TRUE and 1 as true and no as false. A shortcut comes only from the
        // two-number pair; a bare number or a pair that is not numeric leaves it empty, and the
        // item is still kept.
        const QList<PromptItem> items = loader.parsePrompts("prompts:\n"
                                                            "  - id: a\n    pinned: yes\n    shortcut: \"18:1048576\"\n"
                                                            "  - id: b\n    pinned: TRUE\n    shortcut: 18\n"
                                                            "  - id: c\n    pinned: 1\n    shortcut: \"x:y\"\n"
                                                            "  - id: d\n    pinned: no\n");
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0].isPinned, true);
        QCOMPARE(items[0].shortcut, std::optional(PromptKeyboardShortcut{18, ModifierFlags::command}));
        QCOMPARE(items[1].isPinned, true);
        QVERIFY(!items[1].shortcut);
        QCOMPARE(items[2].isPinned, true);
        QVERIFY(!items[2].shortcut);
        QCOMPARE(items[3].isPinned, false);
    }

    // Items without an id each get a fresh UUID string: 36 characters, upper case, parsable by
    // QUuid and distinct between items.
    void missingIdGetsUuid() {
        TestEnvironment env;
        PromptConfigLoader loader = englishLoader(env);
        const QList<PromptItem> items = loader.parsePrompts("prompts:\n  - title: A\n  - title: B\n");
        QCOMPARE(items.size(), 2);
        for (const PromptItem& prompt : items) {
            QCOMPARE(prompt.id.size(), 36);
            QCOMPARE(prompt.id, prompt.id.toUpper());
            QVERIFY(!QUuid::fromString(prompt.id).isNull());
        }
        QVERIFY(items[0].id != items[1].id);
    }

    void invalidAgentDropsItemWithWarning() {
        TestEnvironment env;
        PromptConfigLoader loader = englishLoader(env);
        // An agent value that is no known word drops its whole item and adds one warning naming
        // the value; unknown is not accepted either, so b and c go, a and d stay, and two warnings
        // result.
        const QList<PromptItem> items =
            loader.parsePrompts("prompts:\n  - id: a\n    title: Kept\n  - id: b\n    title: Lost\n    agent: banana\n"
                                "  - id: c\n    agent: unknown\n  - id: d\n");
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, QStringLiteral("a"));
        QCOMPARE(items[1].id, QStringLiteral("d"));
        QCOMPARE(items[1].title, QStringLiteral("Untitled Prompt")); // nothing of the dropped item carries over
        QCOMPARE(loader.warnings().size(), 2);
        QVERIFY(loader.warnings()[0].contains(QLatin1String("banana")));
    }

    void chineseDefaults() {
        TestEnvironment env;
        // Without a provider the loader falls back to the Simplified Chinese default title and
        // group.
        PromptConfigLoader loader(env.environment()); // no provider: Simplified Chinese
        const QList<PromptItem> items = loader.parsePrompts("prompts:\n  - id: a\n");
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].title, QStringLiteral("未命名提示词"));
        QCOMPARE(items[0].group, QStringLiteral("常用"));
    }

    void agentAliases_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<AgentType>>("agent");
        // Each alias becomes its own row, named after the alias and mapped to its type.
        const QList<std::pair<AgentType, QStringList>> table = {
            {AgentType::antigravity, {"antigravity"}},
            {AgentType::antigravityIDE, {"antigravity-ide", "antigravity ide"}},
            {AgentType::codex, {"codex"}},
            {AgentType::claudeDesktop, {"claude", "claude-desktop", "claude desktop"}},
            {AgentType::terminal, {"claude-code", "claude code", "terminal", "term", "shell"}},
            {AgentType::cursor, {"cursor"}},
            {AgentType::vscode, {"vscode", "vs-code", "vs code", "visual-studio-code", "visual studio code", "code"}},
            {AgentType::ghostty, {"ghostty"}},
            {AgentType::hermes, {"hermes", "hermes-desktop", "hermes desktop"}},
            {AgentType::windsurf, {"windsurf", "devin", "devin-desktop", "devin desktop"}},
            {AgentType::trae, {"trae", "trae-ide", "trae ide"}},
            {AgentType::zed, {"zed"}},
            {AgentType::jetbrains,
             {"jetbrains", "intellij-idea", "intellij idea", "pycharm", "webstorm", "goland", "clion", "phpstorm",
              "rubymine", "datagrip", "rider"}},
            {AgentType::kiro, {"kiro"}},
            {AgentType::kimi, {"kimi", "kimi-desktop", "kimi desktop"}},
            {AgentType::openCode, {"opencode", "open-code", "open code", "opencode-desktop", "opencode desktop"}},
            {AgentType::zcode, {"zcode", "z-code", "z code"}},
            {AgentType::chrome, {"chrome", "google-chrome", "google chrome"}},
            {AgentType::arc, {"arc"}},
            {AgentType::safari, {"safari"}},
            {AgentType::edge, {"edge", "microsoft-edge", "microsoft edge"}},
            {AgentType::firefox, {"firefox"}},
            {AgentType::brave, {"brave", "brave-browser", "brave browser"}},
        };
        for (const auto& [type, aliases] : table) {
            for (const QString& alias : aliases) {
                QTest::addRow("%s", qPrintable(alias)) << alias << std::optional<AgentType>(type);
            }
        }
        // Matching ignores letter case and outer blanks and line breaks, and it takes an
        // underscore where a hyphen is written.
        QTest::newRow("capitals and underscore") << " Claude_Code \n" << std::optional<AgentType>(AgentType::terminal);
        QTest::newRow("JetBrains capitals") << "PyCharm" << std::optional<AgentType>(AgentType::jetbrains);
        QTest::newRow("unknown") << "unknown" << std::optional<AgentType>();
        QTest::newRow("raw claude-code is never the agent")
            << "claude-code" << std::optional<AgentType>(AgentType::terminal);
        // Inner blanks must match exactly, so two blanks find nothing. "any" is no alias for
        // parseAgent; parsePrompts deals with it.
        QTest::newRow("two blanks") << "vs  code" << std::optional<AgentType>();
        QTest::newRow("any is not an alias") << "any" << std::optional<AgentType>();
    }
    void agentAliases() {
        QFETCH(QString, raw);
        QFETCH(std::optional<AgentType>, agent);
        QCOMPARE(PromptConfigLoader::parseAgent(raw), agent);
    }

    void everyAgentWords() {
        TestEnvironment env;
        PromptConfigLoader loader = englishLoader(env);
        // ANY, all with blanks, * and an empty quoted value all leave the agent empty; unlike
        // unknown words, they keep the item and add no warning.
        const QList<PromptItem> items = loader.parsePrompts(
            "prompts:\n  - id: a\n    agent: ANY\n  - id: b\n    agent: \" all \"\n  - id: c\n    agent: '*'\n"
            "  - id: d\n    agent: \"\"\n");
        QCOMPARE(items.size(), 4);
        for (const PromptItem& prompt : items) {
            QVERIFY(!prompt.agent);
        }
        QVERIFY(loader.warnings().isEmpty());
    }
};

QTEST_GUILESS_MAIN(YamlReaderTest)
#include "tst_yamlreader.moc"
