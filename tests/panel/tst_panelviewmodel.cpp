/*
 * Tests the panel's view model without widgets. Each test builds a PanelHarness over a temporary
 * home with prompt YAML written to real files, a fake clipboard, fake sounds and a scheduler that
 * moves only when advanced. It then drives the model through keys, searches, copies, hovers and
 * deletions, and checks the selection, clipboard, emitted signals and the morph's interaction
 * lock. Because time moves only through env.scheduler().advance, delays are tested at their exact
 * edges: the 320 ms opening selection, 40 ms search focus, 600 ms count settling, 700 ms hover
 * preview and 1600 ms copied badge. Most tests call open() before pressing keys, because a panel
 * that has not appeared passes keys through.
 */
#include "FakeClipboard.h"
#include "FakePromptCopySound.h"
#include "TestEnvironment.h"

#include "context/ContextDetector.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/KeyTable.h"
#include "panel/island/IslandMorphState.h"
#include "panel/PanelViewModel.h"
#include "services/RequestBus.h"
#include "store/PromptCopySoundPlayer.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"
#include "store/PromptVariableValueStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Modifier masks from ModifierFlags. They are ORed into a KeyEventInfo's flags, so cmd | caps
// checks that Caps Lock alone does not stop Ctrl+, from opening settings, while cmd | shift does
// stop it.
constexpr quint64 cmd = ModifierFlags::command;
constexpr quint64 opt = ModifierFlags::option;
constexpr quint64 shift = ModifierFlags::shift;
constexpr quint64 caps = ModifierFlags::capsLock;

// Builds a key as the model receives it: the raw code, the flags, and the text KeyTable lists for
// that code. A code missing from the table gets an empty text instead of failing the lookup.
KeyEventInfo key(quint32 keyCode, quint64 flags = 0) {
    const KeyTableEntry* entry = KeyTable::byKeyCode(keyCode);
    return {keyCode, flags, entry ? QString::fromUtf8(entry->text) : QString()};
}

// Raw key codes, named after the key each is passed as. key() looks them up in KeyTable for their
// text. The Q key's code is declared locally inside the quit test.
constexpr quint32 kComma = 43, kOne = 18, kTwo = 19, kThree = 20, kZero = 29, kK = 40, kReturn = 36, kEscape = 53,
                  kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kA = 0;

// Emits ids p1..pN with title "Prompt N" and text "Text N", then appends extra unchanged. A count
// of 0 leaves only the "prompts:" header, which tests follow with their own items; promptsYaml(2),
// for example, holds p1 and p2.
QByteArray promptsYaml(int count, const QByteArray& extra = {}) {
    QByteArray yaml = "prompts:\n";
    for (int i = 1; i <= count; ++i) {
        yaml += "  - id: p" + QByteArray::number(i) + "\n    title: Prompt " + QByteArray::number(i) +
                "\n    text: Text " + QByteArray::number(i) + "\n";
    }
    return yaml + extra;
}

// A panel over a temporary home with real files, a fake clipboard and manual time.
struct PanelHarness {
    // Declared first because members initialise in declaration order and every store below reads
    // env's defaults or environment.
    TestEnvironment env;
    AppLanguageStore languages{env.defaults(), [] { return QStringList{"en-US"}; }};
    PromptStore store{env.environment(), [] { return AppLanguage::english; }, false};
    ContextDetector detector{env.environment(), [] { return QStringList(); },
                             ContextDetector::Platform{.startsTimer = false}};
    ShortcutSettingsStore shortcuts{env.defaults(), [] { return AppLanguage::english; }};
    RequestBus requests;
    // Drives the model's opening, closing and pinned context. Given the manual scheduler, its
    // timings also follow advance().
    IslandMorphState morph{env.environment().scheduler};
    // Shared with PromptActionService, so a test can set refusesWrites or read content and
    // attempts after the model is built.
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // Records the names of requested sounds; copiedBadgeClearsAfterTheLastCopy reads the first
    // one.
    std::shared_ptr<FakeSoundBoard> sounds = FakeSoundBoard::make();
    PromptCopySoundPlayer player{4, sounds->factory()};
    PromptVariableValueStore values{env.environment()};
    // Raised by the first callback given to the model. Two successful copies must leave it at 2,
    // and a refused write must not raise it.
    int successfulCopies = 0;
    // Each query the model reports through the second callback. After a context change clears the
    // search, the last entry is empty.
    QStringList queries;
    std::unique_ptr<PanelViewModel> model;

    // The YAML is written and loaded before the model exists, so the model starts from loaded
    // content. The default of 12 prompts gives four grid rows of three, which the arrow tests rely
    // on.
    explicit PanelHarness(const QByteArray& globalYaml = promptsYaml(12)) {
        // Only the global file is written here; tests that need workspaces write them afterwards
        // and call reload() again.
        env.writeFile(QStringLiteral(".orris-hollows/global.yaml"), globalYaml);
        reload();
        model = std::make_unique<PanelViewModel>(
            PanelViewModel::Dependencies{store,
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
                                         [this] { ++successfulCopies; },
                                         [this](const QString& query) { queries << query; },
                                         {},
                                         [] { return false; }});
    }

    // Waits up to 5000 ms for contentChanged, because the store announces reloaded content by
    // signal rather than on return.
    void reload() {
        // The spy is attached before reload() so that a signal emitted during the call itself is
        // caught.
        QSignalSpy content(&store, &PromptStore::contentChanged);
        store.reload();
        QVERIFY(content.wait(5000));
    }

    // Opens the island: the content shows and, 0.32 s later, the first prompt is selected.
    void open() {
        // The animated opening; reduceMotionSelectsAtOnceAndHidingClears shows that with true the
        // first prompt is selected after 0 ms.
        morph.open(false);
        model->appeared();
        // Exactly the opening selection's delay. As initialSelectionComesAfterTheOpening shows,
        // 319 ms would still leave nothing selected.
        env.scheduler().advance(320ms);
    }

    // Maps "no selection" to an empty string, so a QCOMPARE against an id prints both values
    // readably.
    QString selected() const { return model->selectedPromptID().value_or(QString()); }
};

// The copies a spy on copyFinished heard, as "copied|failed ID TITLE".
QStringList copyOutcomes(const QSignalSpy& spy) {
    // Each copyFinished emission carries the PromptCopyFeedback first and the prompt's title
    // second. A refused copy of p2 therefore reads "failed p2 Prompt 2".
    QStringList outcomes;
    for (const QList<QVariant>& arguments : spy) {
        const auto feedback = arguments.at(0).value<PromptCopyFeedback>();
        outcomes << (feedback.kind == PromptCopyFeedback::Kind::copied ? QStringLiteral("copied ")
                                                                       : QStringLiteral("failed ")) +
                        feedback.promptID + QLatin1Char(' ') + arguments.at(1).toString();
    }
    return outcomes;
}

} // namespace

// Each slot builds its own harness, so no state carries from one test to the next; the _data slots
// feed rows into the slot of the same name.
class TestPanelViewModel : public QObject {
    Q_OBJECT

private slots:
    // The selection waits for the opening. At 319 ms there is none; at 320 ms it is p1, flagged as
    // the opening selection. Any move drops the flag, even one that returns to p1.
    void initialSelectionComesAfterTheOpening() {
        PanelHarness h;
        h.morph.open(false);
        h.model->appeared();
        h.env.scheduler().advance(319ms);
        QVERIFY(!h.model->selectedPromptID());
        h.env.scheduler().advance(1ms);
        QCOMPARE(h.selected(), QStringLiteral("p1"));
        QVERIFY(h.model->isOpeningSelection());
        h.model->moveSelection(1);
        QVERIFY(!h.model->isOpeningSelection());
        h.model->moveSelection(-1);
        QCOMPARE(h.selected(), QStringLiteral("p1"));
        QVERIFY(!h.model->isOpeningSelection());
    }

    // advance(0ms) runs what reduce motion schedules at zero delay. Closing the morph then clears
    // the selection at once.
    void reduceMotionSelectsAtOnceAndHidingClears() {
        PanelHarness h;
        h.morph.open(true);
        h.env.scheduler().advance(0ms);
        QCOMPARE(h.selected(), QStringLiteral("p1"));
        h.morph.close(true, {});
        QVERIFY(!h.model->selectedPromptID());
    }

    // The content is replaced after the opening selection is scheduled but before it fires. At 320
    // ms the selection lands on z, the only prompt after the reload, not on the p1 that existed
    // when it was scheduled.
    void initialSelectionUsesTheIdsOfItsScheduling() {
        PanelHarness h;
        h.morph.open(false);
        h.model->appeared();
        h.env.writeFile(QStringLiteral(".orris-hollows/global.yaml"),
                        promptsYaml(0) + "  - id: z\n    title: Z\n    text: z\n");
        h.reload();
        h.env.scheduler().advance(320ms);
        QCOMPARE(h.selected(), QStringLiteral("z"));
    }

    // Worked through the 12-prompt grid with three per row: Down from p1 reaches p4. Five Downs go
    // p4, p7, p10 and then clamp to p12, since no p13 exists, and stay there. In list layout Down
    // moves by one. Left and Up at the first prompt stay put, and Shift does not stop an arrow.
    void keys_data() {
        QTest::addColumn<QList<KeyEventInfo>>("keys");
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("selected");
        QTest::newRow("right") << QList<KeyEventInfo>{key(kRight)} << false << "p2";
        QTest::newRow("left stays at the first") << QList<KeyEventInfo>{key(kLeft)} << false << "p1";
        QTest::newRow("down moves a grid row") << QList<KeyEventInfo>{key(kDown)} << false << "p4";
        QTest::newRow("down moves one in a list") << QList<KeyEventInfo>{key(kDown)} << true << "p2";
        QTest::newRow("up from the top stays") << QList<KeyEventInfo>{key(kUp)} << false << "p1";
        QTest::newRow("many downs clamp to the last")
            << QList<KeyEventInfo>{key(kDown), key(kDown), key(kDown), key(kDown), key(kDown)} << false << "p12";
        QTest::newRow("a modified arrow still moves") << QList<KeyEventInfo>{key(kRight, shift)} << false << "p2";
    }
    // The layout is set before open(), so the opening selection already sees it. handleKey must
    // return true for every arrow, even one that cannot move the selection.
    void keys() {
        QFETCH(QList<KeyEventInfo>, keys);
        QFETCH(bool, list);
        QFETCH(QString, selected);
        PanelHarness h;
        h.model->setListLayout(list);
        h.open();
        for (const KeyEventInfo& info : keys) {
            QVERIFY(h.model->handleKey(info));
        }
        QCOMPARE(h.selected(), selected);
    }

    // With five prompts in rows of three, Right takes p1 to p2 and Down takes p2 to p5, which
    // exists. A further Down from the second row has no row below it and stays on p5.
    void fivePromptsSecondSelectedDownDownLandsOnTheFifth() {
        PanelHarness h(promptsYaml(5));
        h.open();
        h.model->handleKey(key(kRight));
        h.model->handleKey(key(kDown));
        QCOMPARE(h.selected(), QStringLiteral("p5"));
        h.model->handleKey(key(kDown));
        QCOMPARE(h.selected(), QStringLiteral("p5"));
    }

    // Settings come before everything, so p5's own Ctrl+, never copies. A prompt's own shortcut
    // beats the tile number, so Ctrl+2 copies p3, not p2. Combinations owned by nothing, such as
    // Ctrl+Alt+1 or Ctrl+0 (there is no tile 0), and plain letters return false so the search
    // field receives them.
    void shortcutKeys_data() {
        QTest::addColumn<KeyEventInfo>("pressed");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<int>("settingsRequests");
        QTest::newRow("Ctrl+, opens settings") << key(kComma, cmd) << true << "" << 1;
        QTest::newRow("Ctrl+, with Caps Lock") << key(kComma, cmd | caps) << true << "" << 1;
        QTest::newRow("Ctrl+Shift+, does not") << key(kComma, cmd | shift) << false << "" << 0;
        QTest::newRow("Ctrl+1 copies the first tile") << key(kOne, cmd) << true << "Text 1" << 0;
        QTest::newRow("own shortcut beats tile number") << key(kTwo, cmd) << true << "Text 3" << 0;
        QTest::newRow("own shortcut with another key") << key(kK, cmd | opt) << true << "Text 4" << 0;
        QTest::newRow("Ctrl+Alt+1 passes through") << key(kOne, cmd | opt) << false << "" << 0;
        QTest::newRow("Ctrl+0 passes through") << key(kZero, cmd) << false << "" << 0;
        QTest::newRow("a letter goes to the search field") << key(kA) << false << "" << 0;
    }
    // handled is what handleKey returns. copied is the clipboard text, empty when nothing was
    // copied. settingsRequests counts requestOpenSettings emissions.
    void shortcutKeys() {
        QFETCH(KeyEventInfo, pressed);
        QFETCH(bool, handled);
        QFETCH(QString, copied);
        QFETCH(int, settingsRequests);
        // p3 has Ctrl+2 of its own (stored command + key 19); p4 has Ctrl+Alt+K; p5 has Ctrl+, which
        // never fires because settings come first.
        PanelHarness h("prompts:\n"
                       "  - id: p1\n    title: One\n    text: Text 1\n"
                       "  - id: p2\n    title: Two\n    text: Text 2\n"
                       "  - id: p3\n    title: Three\n    text: Text 3\n    shortcut: \"19:1048576\"\n"
                       "  - id: p4\n    title: Four\n    text: Text 4\n    shortcut: \"40:1572864\"\n"
                       "  - id: p5\n    title: Five\n    text: Text 5\n    shortcut: \"43:1048576\"\n");
        // Attached before open(), so any request made while opening would also be counted.
        QSignalSpy settings(&h.requests, &RequestBus::requestOpenSettings);
        h.open();
        QCOMPARE(h.model->handleKey(pressed), handled);
        QCOMPARE(h.clipboard->content, copied);
        QCOMPARE(settings.count(), settingsRequests);
    }

    // Ctrl+Q asks to quit exactly once, and Ctrl+Alt+Q is neither handled nor a quit. When a
    // prompt stores the Q key with the same flag value as p3's Ctrl+2 in shortcutKeys, the same
    // press copies that prompt and no quit is requested.
    void ctrlQQuitsUnlessAPromptOwnsIt() {
        constexpr quint32 kQ = 12;
        {
            PanelHarness h(promptsYaml(2));
            QSignalSpy quit(&h.requests, &RequestBus::requestQuit);
            h.open();
            QVERIFY(h.model->handleKey(key(kQ, cmd)));
            QCOMPARE(quit.count(), 1);
            QVERIFY(!h.model->handleKey(key(kQ, cmd | opt)));
            QCOMPARE(quit.count(), 1);
        }
        PanelHarness h("prompts:\n  - id: p1\n    title: One\n    text: Text 1\n    shortcut: \"12:1048576\"\n");
        QSignalSpy quit(&h.requests, &RequestBus::requestQuit);
        h.open();
        QVERIFY(h.model->handleKey(key(kQ, cmd)));
        QCOMPARE(h.clipboard->content, QStringLiteral("Text 1"));
        QCOMPARE(quit.count(), 0);
    }

    // With the tile modifier changed to Ctrl+Shift, Ctrl+Shift with the 2 key must still reach
    // tile 2 and copy "Text 2".
    void tileModifierWithShiftUsesTheUnshiftedDigit() {
        PanelHarness h;
        h.shortcuts.setPromptTileShortcut(PromptTileShortcut{cmd | shift});
        h.open();
        QVERIFY(h.model->handleKey(key(kTwo, cmd | shift)));
        QCOMPARE(h.clipboard->content, QStringLiteral("Text 2"));
    }

    // The first Escape only empties a non-empty search and requests no close. The second, on an
    // empty search, requests close exactly once.
    void escapeClearsThenCloses() {
        PanelHarness h;
        QSignalSpy close(&h.requests, &RequestBus::requestClose);
        h.open();
        h.model->setSearchText(QStringLiteral("abc"));
        QVERIFY(h.model->handleKey(key(kEscape)));
        QCOMPARE(h.model->searchText(), QString());
        QCOMPARE(close.count(), 0);
        QVERIFY(h.model->handleKey(key(kEscape)));
        QCOMPARE(close.count(), 1);
    }

    // Before open() any key passes through. Showing debug details locks the morph, and while it is
    // locked Return is not handled and the clipboard sees no attempt at all.
    void keysPassThroughWhenHiddenOrLocked() {
        PanelHarness h;
        QVERIFY(!h.model->handleKey(key(kRight)));
        h.open();
        h.model->setShowDebugDetails(true);
        QVERIFY(h.morph.isInteractionLocked());
        QVERIFY(!h.model->handleKey(key(kReturn)));
        QVERIFY(h.clipboard->attempts.isEmpty());
    }

    // The lock holds while any of its inputs holds: an open popup, a pending deletion, or an open
    // sheet. Closing the popup while a deletion is pending keeps it locked; cancelling the
    // deletion releases it. The importer's sheet locks again until sheetClosed().
    void lockIsTheOrOfItsInputs() {
        PanelHarness h;
        h.open();
        const PromptItem prompt = h.model->snapshot().visiblePrompts.first();
        h.model->setPopupOpen(true);
        QVERIFY(h.morph.isInteractionLocked());
        h.model->requestDelete(prompt);
        h.model->setPopupOpen(false);
        QVERIFY(h.morph.isInteractionLocked());
        h.model->cancelDelete();
        QVERIFY(!h.morph.isInteractionLocked());
        h.model->openImporter();
        QVERIFY(h.morph.isInteractionLocked());
        h.model->sheetClosed();
        QVERIFY(!h.morph.isInteractionLocked());
    }

    // Focus is requested 40 ms after appearing, not at 39 ms. The count is checked as at least
    // one, since the opening may request focus more than once.
    void searchFocusFollowsAfter40ms() {
        PanelHarness h;
        QSignalSpy focus(h.model.get(), &PanelViewModel::searchFocusRequested);
        h.morph.open(false);
        h.model->appeared();
        h.env.scheduler().advance(39ms);
        QCOMPARE(focus.count(), 0);
        h.env.scheduler().advance(1ms);
        QVERIFY(focus.count() >= 1);
    }

    // A banner's action that opens no window gives the keyboard back to the search field, as a copy
    // does; one that opens a window leaves the keyboard to that window.
    void bannerActionsGiveTheSearchTheKeyboardUnlessAWindowOpens_data() {
        QTest::addColumn<QString>("action"); // a recovery action's raw value, or Trust
        QTest::addColumn<bool>("focuses");
        QTest::newRow("trust") << "trust" << true;
        QTest::newRow("reload") << "reload" << true;
        QTest::newRow("show in folder") << "showInFinder" << false;
        QTest::newRow("workspace manager") << "openWorkspaceManager" << false;
    }
    // The 1 s advance lets the opening's own focus requests pass before the spy exists, so the spy
    // counts only what the action causes, measured one searchFocusDelay later.
    void bannerActionsGiveTheSearchTheKeyboardUnlessAWindowOpens() {
        QFETCH(QString, action);
        QFETCH(bool, focuses);
        PanelHarness h;
        h.open();
        h.env.scheduler().advance(1s);
        QSignalSpy focus(h.model.get(), &PanelViewModel::searchFocusRequested);
        // "trust" is not a recovery action's raw value, so it takes the else branch and trusts a
        // freshly written project file instead.
        if (const std::optional<PromptConfigRecoveryAction> recovery =
                PromptConfigRecoveryActions::fromRawValue(action)) {
            h.model->configIssueActionTaken(*recovery);
        } else {
            h.model->trustProjectConfig(h.env.writeFile("shop/.orris-hollows.yaml", promptsYaml(1)));
        }
        h.env.scheduler().advance(PanelViewModel::searchFocusDelay);
        QCOMPARE(focus.count(), focuses ? 1 : 0);
    }

    // Retitling the window keeps the typed search, because the identity does not change. Switching
    // to another app changes the identity, empties the search, and reports the empty query through
    // the harness callback.
    void contextIdentityClearsTheSearch() {
        PanelHarness h;
        h.open();
        AgentContext first;
        first.frontmostAppName = QStringLiteral("Terminal");
        first.agent = AgentType::terminal;
        first.frontWindowTitle = QStringLiteral("one");
        h.morph.setPinnedContext(first);
        h.model->setSearchText(QStringLiteral("abc"));
        AgentContext retitled = first;
        retitled.frontWindowTitle = QStringLiteral("two");
        h.morph.setPinnedContext(retitled);
        QCOMPARE(h.model->searchText(), QStringLiteral("abc"));
        AgentContext other = first;
        other.frontmostAppName = QStringLiteral("Firefox");
        other.agent = AgentType::firefox;
        h.morph.setPinnedContext(other);
        QCOMPARE(h.model->searchText(), QString());
        QCOMPARE(h.queries.last(), QString());
    }

    // The panel pins the detected context as it opens and lets it go as it closes: when that is
    // the context it shows already, its prompts are not gathered again.
    void pinningTheContextShownGathersNothing() {
        // Pinning the very context the detector reports, and releasing it, emits no change.
        // Pinning a different context and releasing it emits changed once each, and context()
        // follows the pin back to the detector's context.
        PanelHarness h;
        QSignalSpy changed(h.model.get(), &PanelViewModel::changed);
        h.morph.setPinnedContext(h.detector.currentContext());
        h.morph.setPinnedContext(std::nullopt);
        QCOMPARE(changed.count(), 0);

        AgentContext terminal;
        terminal.frontmostAppName = QStringLiteral("Terminal");
        terminal.agent = AgentType::terminal;
        h.morph.setPinnedContext(terminal);
        QCOMPARE(changed.count(), 1);
        QVERIFY(h.model->context() == terminal);
        h.morph.setPinnedContext(std::nullopt);
        QCOMPARE(changed.count(), 2);
        QVERIFY(h.model->context() == h.detector.currentContext());
    }

    // The bundle identifier is trimmed and lowercased. If it is blank after trimming, the identity
    // falls back to "unknown:" plus the lowercased app name, as "unknown:my app".
    void identityOfAContext() {
        AgentContext context;
        context.frontmostBundleIdentifier = QStringLiteral("  Com.Example.App \n");
        QCOMPARE(PanelViewModel::panelContextIdentity(context), QStringLiteral("com.example.app"));
        context.frontmostBundleIdentifier = QStringLiteral("   ");
        context.frontmostAppName = QStringLiteral("My App");
        QCOMPARE(PanelViewModel::panelContextIdentity(context), QStringLiteral("unknown:my app"));
    }

    // "Prompt 1" matches the titles of 1, 10, 11 and 12, giving 4. A whitespace-only search counts
    // as none and shows all 12. The global file has no editable workspace, so no id is given and
    // no prompt can move.
    void whitespaceSearchShowsTheFullCount() {
        PanelHarness h;
        h.open();
        h.model->setSearchText(QStringLiteral("Prompt 1"));
        QCOMPARE(h.model->promptCount(), 4); // 1, 10, 11, 12
        h.model->setSearchText(QStringLiteral("   "));
        QCOMPARE(h.model->promptCount(), 12);
        QVERIFY(!h.model->editableWorkspaceID());
        QVERIFY(!h.model->canMove(h.model->snapshot().visiblePrompts.first(), PromptMoveDirection::down));
    }

    // How many prompts a search left is told once the typing rests; each key starts the wait again.
    void theSearchCountIsToldOnceTheTypingRests() {
        // Each new text restarts the 600 ms wait. 500 ms then a new key, 599 ms later nothing is
        // told, and at 600 ms it is "1 prompt", for Prompt 11 only. disappeared() cancels a
        // pending count, so a text typed just before it is never told.
        PanelHarness h;
        h.open();
        QSignalSpy told(h.model.get(), &PanelViewModel::searchCountSettled);
        h.model->setSearchText(QStringLiteral("Prompt 1"));
        h.env.scheduler().advance(500ms);
        h.model->setSearchText(QStringLiteral("Prompt 11"));
        h.env.scheduler().advance(599ms);
        QCOMPARE(told.count(), 0);
        h.env.scheduler().advance(1ms);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.last().at(0).toString(), QStringLiteral("1 prompt"));
        h.model->setSearchText(QStringLiteral("Prompt 1"));
        h.env.scheduler().advance(600ms);
        QCOMPARE(told.last().at(0).toString(), QStringLiteral("4 prompts"));
        // Nothing is told for a panel that went away before the text rested.
        h.model->setSearchText(QStringLiteral("Prompt"));
        h.model->disappeared();
        h.env.scheduler().advance(1s);
        QCOMPARE(told.count(), 2);
    }

    // The panel renders every visible tile on each change: a search that also moves the
    // selection and ends a preview is one change, told once the selection is valid.
    void aSearchThatMovesTheSelectionChangesOnce() {
        // One search that narrows to Prompt 2 moves the selection from p1 to p2 and ends p1's
        // preview. It emits changed exactly once, and inside that emission the selection already
        // reads p2 with no preview. Clearing the search keeps p2 in one change. A plain move is
        // told by itself.
        PanelHarness h;
        h.open();
        h.model->handleTileHover(h.model->snapshot().visiblePrompts.at(0), true);
        h.env.scheduler().advance(700ms);
        QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p1"));
        QStringList seen;
        connect(h.model.get(), &PanelViewModel::changed, this, [&] {
            seen << h.selected() + QLatin1Char('/') +
                        (h.model->previewPrompt() ? QStringLiteral("preview") : QString());
        });
        h.model->setSearchText(QStringLiteral("Prompt 2"));
        QCOMPARE(seen, QStringList{QStringLiteral("p2/")});
        seen.clear();
        h.model->setSearchText(QString());
        QCOMPARE(seen, QStringList{QStringLiteral("p2/")});
        // Outside a search, a selection is still told on its own.
        seen.clear();
        h.model->moveSelection(1);
        QCOMPARE(seen, QStringList{QStringLiteral("p3/")});
    }

    // Under the frequent order, three recorded copies of p3 put it first only once
    // announceUsageChange() is called. Removing all usage and announcing again brings p1 back to
    // the front of the open panel.
    void clearedUsageResortsAnOpenPanel() {
        PanelHarness h;
        h.store.setSortMode(PromptSortMode::frequent);
        h.open();
        for (int i = 0; i < 3; ++i) {
            h.store.usageStore().recordSuccessfulCopy(QStringLiteral("p3"), QDateTime::currentDateTimeUtc());
        }
        h.store.announceUsageChange();
        QCOMPARE(h.model->snapshot().visiblePrompts.first().id, QStringLiteral("p3"));

        h.store.usageStore().removeAll();
        h.store.announceUsageChange();
        QCOMPARE(h.model->snapshot().visiblePrompts.first().id, QStringLiteral("p1"));
    }

    // Expected first prompt after Ctrl+3: manual order keeps p1; recent and frequent both lift p3,
    // the only prompt used.
    void aCtrlDigitCopyUnderEachSortOrder_data() {
        QTest::addColumn<PromptSortMode>("mode");
        QTest::addColumn<QString>("first");
        QTest::newRow("manual") << PromptSortMode::manual << "p1";
        QTest::newRow("recent") << PromptSortMode::recent << "p3";
        QTest::newRow("frequent") << PromptSortMode::frequent << "p3";
    }
    // Ctrl+3 copies the third tile. The copy is counted at once under every order; under every
    // order that follows use, the new order shows with the copy's feedback, and stays.
    void aCtrlDigitCopyUnderEachSortOrder() {
        // The copy is counted once, right away, and the 1 s advance proves that no later timer
        // counts it again or changes the order. The selection follows the copied tile to p3 in
        // every mode.
        QFETCH(PromptSortMode, mode);
        QFETCH(QString, first);
        PanelHarness h;
        h.store.setSortMode(mode);
        h.open();
        QVERIFY(h.model->handleKey(key(kThree, cmd)));
        QCOMPARE(h.clipboard->content, QStringLiteral("Text 3"));
        QCOMPARE(h.store.usageStore().records().value(QStringLiteral("p3")).successfulCopyCount, 1);
        QCOMPARE(h.model->snapshot().visiblePrompts.first().id, first);
        QCOMPARE(h.selected(), QStringLiteral("p3"));
        h.env.scheduler().advance(1s);
        QCOMPARE(h.store.usageStore().records().value(QStringLiteral("p3")).successfulCopyCount, 1);
        QCOMPARE(h.model->snapshot().visiblePrompts.first().id, first);
    }

    // The copied badge still shows at 1599 ms and is gone at exactly 1600 ms.
    void copiedBadgeLasts1600ms() {
        PanelHarness h;
        h.open();
        h.model->copyPrompt(h.model->snapshot().visiblePrompts.at(0));
        h.env.scheduler().advance(1599ms);
        QCOMPARE(h.model->copyFeedback(), (PromptCopyFeedback{PromptCopyFeedback::Kind::copied, "p1"}));
        h.env.scheduler().advance(1ms);
        QVERIFY(!h.model->copyFeedback().has_value());
    }

    // Worked in time: copy at 0 and again at 1 s. At 1.6 s the first copy's clearing finds newer
    // feedback and leaves it; at 2.6 s the second copy's clearing removes it. Both copies call the
    // success callback, count as usage, and the first sound requested is "Glass".
    void copiedBadgeClearsAfterTheLastCopy() {
        PanelHarness h;
        h.open();
        QSignalSpy outcomes(h.model.get(), &PanelViewModel::copyFinished);
        const QList<PromptItem> prompts = h.model->snapshot().visiblePrompts;
        h.model->copyPrompt(prompts.at(0));
        h.env.scheduler().advance(1s);
        h.model->copyPrompt(prompts.at(0));
        // Each copy is told, also the second while the first one's badge still shows.
        QCOMPARE(copyOutcomes(outcomes), (QStringList{"copied p1 Prompt 1", "copied p1 Prompt 1"}));
        h.env.scheduler().advance(600ms);
        QVERIFY(h.model->copyFeedback().has_value()); // the first copy's clearing found a newer one
        h.env.scheduler().advance(1000ms);
        QVERIFY(!h.model->copyFeedback().has_value());
        QCOMPARE(h.successfulCopies, 2);
        QCOMPARE(h.sounds->requestedNames.value(0), QStringLiteral("Glass"));
        QCOMPARE(h.store.usageStore().records().value(QStringLiteral("p1")).successfulCopyCount, 2);
    }

    // A failed badge has no lifetime: after 5 s it still names p2. retry() acts only on the tile
    // whose copy failed, so retrying p3 leaves "Text 1" on the clipboard, while retrying p2 copies
    // and turns its badge to copied.
    void failedBadgeStaysAndOnlyItsTileRetries() {
        PanelHarness h;
        h.open();
        QSignalSpy outcomes(h.model.get(), &PanelViewModel::copyFinished);
        const QList<PromptItem> prompts = h.model->snapshot().visiblePrompts;
        h.model->copyPrompt(prompts.at(0));
        h.clipboard->refusesWrites = true;
        h.model->copyPrompt(prompts.at(1));
        h.env.scheduler().advance(5s);
        QCOMPARE(h.model->copyFeedback(), (PromptCopyFeedback{PromptCopyFeedback::Kind::failed, "p2"}));
        QCOMPARE(h.successfulCopies, 1);
        h.clipboard->refusesWrites = false;
        h.model->retry(QStringLiteral("p3"));
        QCOMPARE(h.clipboard->content, QStringLiteral("Text 1"));
        h.model->retry(QStringLiteral("p2"));
        QCOMPARE(h.clipboard->content, QStringLiteral("Text 2"));
        QCOMPARE(h.model->copyFeedback(), (PromptCopyFeedback{PromptCopyFeedback::Kind::copied, "p2"}));
        QCOMPARE(copyOutcomes(outcomes),
                 (QStringList{"copied p1 Prompt 1", "failed p2 Prompt 2", "copied p2 Prompt 2"}));
    }

    // A prompt with a {{file}} placeholder opens the variable form and locks the panel instead of
    // copying. A blank value fails validation and keeps the form open. A refused write closes the
    // form and unlocks, shows a failed badge and records no use. A successful copy fills the text
    // and remembers the value.
    void variableCopy() {
        PanelHarness h("prompts:\n  - id: v\n    title: Review\n    text: \"Review {{file}} please\"\n");
        h.open();
        QSignalSpy sheets(h.model.get(), &PanelViewModel::sheetChanged);
        QSignalSpy outcomes(h.model.get(), &PanelViewModel::copyFinished);
        h.model->copySelectedPrompt();
        QCOMPARE(h.clipboard->attempts, QStringList());
        QCOMPARE(h.model->openSheet(), PanelViewModel::Sheet::variableForm);
        QVERIFY(h.morph.isInteractionLocked());
        QVERIFY(h.clipboard->attempts.isEmpty());

        // Two spaces count as missing, so the form stays open and nothing is tried on the
        // clipboard.
        const PromptCopySubmissionResult missing = h.model->confirmVariables({{"file", "  "}});
        QCOMPARE(missing.kind, PromptCopySubmissionResult::Kind::validationFailed);
        QCOMPARE(h.model->openSheet(), PanelViewModel::Sheet::variableForm);

        h.clipboard->refusesWrites = true;
        const PromptCopySubmissionResult failed = h.model->confirmVariables({{"file", "main.cpp"}});
        QCOMPARE(failed.kind, PromptCopySubmissionResult::Kind::copy);
        QCOMPARE(h.model->openSheet(), PanelViewModel::Sheet::none);
        QVERIFY(!h.morph.isInteractionLocked());
        QCOMPARE(h.model->copyFeedback(), (PromptCopyFeedback{PromptCopyFeedback::Kind::failed, "v"}));
        QVERIFY(!h.store.usageStore().records().contains(QStringLiteral("v")));

        h.clipboard->refusesWrites = false;
        h.model->copySelectedPrompt();
        h.model->confirmVariables({{"file", "main.cpp"}});
        QCOMPARE(h.clipboard->content, QStringLiteral("Review main.cpp please"));
        QCOMPARE(h.values.value(QStringLiteral("file")), std::optional<QString>(QStringLiteral("main.cpp")));
        // The use is recorded with the copy.
        QCOMPARE(h.store.usageStore().records().value(QStringLiteral("v")).successfulCopyCount, 1);
        // A form that asks again tells nothing; each copy it makes is told.
        QCOMPARE(copyOutcomes(outcomes), (QStringList{"failed v Review", "copied v Review"}));
    }

    // Workspaces a and b each hold a prompt with the id "same". The deletion is asked while a is
    // shown and confirmed after the view moves to b. It must still remove the prompt from a's file
    // only, leave b's file intact, and release the lock.
    void deletionGoesToTheWorkspaceShownWhenAsked() {
        PanelHarness h(promptsYaml(0));
        h.env.writeFile(QStringLiteral(".orris-hollows/workspaces/a.yaml"),
                        "workspace:\n  name: A\nprompts:\n  - id: same\n    title: In A\n    text: a\n");
        h.env.writeFile(QStringLiteral(".orris-hollows/workspaces/b.yaml"),
                        "workspace:\n  name: B\nprompts:\n  - id: same\n    title: In B\n    text: b\n");
        h.reload();
        // Each agent is bound to its own workspace, so pinning a context picks which workspace the
        // panel edits.
        QVERIFY(h.store.bindAgent(AgentType::terminal, QStringLiteral("a"), true));
        QVERIFY(h.store.bindAgent(AgentType::ghostty, QStringLiteral("b"), true));
        AgentContext terminal;
        terminal.frontmostAppName = QStringLiteral("Terminal");
        terminal.agent = AgentType::terminal;
        h.morph.setPinnedContext(terminal);
        h.open();
        QCOMPARE(h.model->editableWorkspaceID(), std::optional<QString>(QStringLiteral("a")));
        h.model->requestDelete(h.model->snapshot().visiblePrompts.first());

        // The view now shows another workspace; the dialog still deletes from the first.
        AgentContext kitty = terminal;
        kitty.frontmostAppName = QStringLiteral("Ghostty");
        kitty.agent = AgentType::ghostty;
        h.morph.setPinnedContext(kitty);
        QCOMPARE(h.model->editableWorkspaceID(), std::optional<QString>(QStringLiteral("b")));
        h.model->confirmDelete();
        QVERIFY(!h.env.readFile(QStringLiteral(".orris-hollows/workspaces/a.yaml")).contains("In A"));
        QVERIFY(h.env.readFile(QStringLiteral(".orris-hollows/workspaces/b.yaml")).contains("In B"));
        QVERIFY(!h.morph.isInteractionLocked());
    }

    // A leave before 700 ms cancels the preview for good. A full 700 ms shows it, and leaving its
    // tile hides it at once. A late leave reported by a tile other than the previewed one is
    // ignored.
    void hoverPreviewAfter700ms() {
        PanelHarness h;
        h.open();
        const QList<PromptItem> prompts = h.model->snapshot().visiblePrompts;
        h.model->handleTileHover(prompts.at(0), true);
        h.env.scheduler().advance(600ms);
        h.model->handleTileHover(prompts.at(0), false);
        h.env.scheduler().advance(1s);
        QVERIFY(!h.model->previewPrompt());
        h.model->handleTileHover(prompts.at(0), true);
        h.env.scheduler().advance(700ms);
        QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p1"));
        // Moving on: the pointer leaves the first tile, then enters the second.
        h.model->handleTileHover(prompts.at(0), false);
        QVERIFY(!h.model->previewPrompt());
        h.model->handleTileHover(prompts.at(1), true);
        h.env.scheduler().advance(700ms);
        QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p2"));
        // A late leave of the first tile does not dismiss the second one's preview.
        h.model->handleTileHover(prompts.at(0), false);
        QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p2"));
    }

    // The preview goes as the pointer leaves its own tile, whatever report came in between: another
    // tile's, told while the pointer was still on the previewed one (the stage tells a tile it
    // binds anew that the pointer rests on), or a menu's, whose opening and closing held the panel.
    void thePreviewGoesWhenThePointerLeavesItsTile_data() {
        QTest::addColumn<QString>("between");
        QTest::newRow("another tile's report") << "tile";
        QTest::newRow("a menu opened and closed") << "menu";
    }
    // Either way, p1's own leave must end its preview, whether a report from another tile came in
    // between or a popup opened and closed.
    void thePreviewGoesWhenThePointerLeavesItsTile() {
        QFETCH(QString, between);
        PanelHarness h;
        h.open();
        const QList<PromptItem> prompts = h.model->snapshot().visiblePrompts;
        h.model->handleTileHover(prompts.at(0), true);
        h.env.scheduler().advance(PanelViewModel::hoverPreviewDelay);
        QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p1"));
        if (between == "tile") {
            h.model->handleTileHover(prompts.at(1), true);
        } else {
            h.model->setPopupOpen(true);
            h.model->setPopupOpen(false);
            // Back on the tile, whose preview comes again.
            h.model->handleTileHover(prompts.at(0), true);
            h.env.scheduler().advance(PanelViewModel::hoverPreviewDelay);
            QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p1"));
        }
        h.model->handleTileHover(prompts.at(0), false);
        QCOMPARE(h.model->previewPrompt(), std::nullopt);
    }

    // The model is rebuilt over the same dependencies with a layout callback, after destroying the
    // harness's own. appeared() reports the stored layout, grid (false) by default. Setting list
    // twice reports it once, and stores "list" under layoutModeKey.
    void layoutModeIsStoredAndReported() {
        PanelHarness h;
        QList<bool> reported;
        h.model.reset();
        h.model =
            std::make_unique<PanelViewModel>(PanelViewModel::Dependencies{h.store,
                                                                          h.detector,
                                                                          h.shortcuts,
                                                                          h.morph,
                                                                          h.languages,
                                                                          h.requests,
                                                                          PromptActionService(h.clipboard),
                                                                          h.player,
                                                                          h.values,
                                                                          h.env.defaults(),
                                                                          h.env.environment().scheduler,
                                                                          h.env.environment().clock,
                                                                          {},
                                                                          {},
                                                                          [&reported](bool list) { reported << list; },
                                                                          {}});
        h.model->appeared();
        h.model->setListLayout(true);
        h.model->setListLayout(true);
        QCOMPARE(reported, (QList<bool>{false, true}));
        QCOMPARE(h.env.defaults()->stringValue(PanelViewModel::layoutModeKey), std::optional<QString>("list"));
    }
};

// The model needs no widgets, so the test runs under a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestPanelViewModel)
#include "tst_panelviewmodel.moc"
