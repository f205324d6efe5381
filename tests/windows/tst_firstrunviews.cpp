/*
 * Tests the first-run welcome window and the checklist card against their models, their action
 * callbacks, language and hot-key changes, text sizes and layout. Each test builds its views on
 * fresh AppLanguageStore and ShortcutSettingsStore objects made in init and released in cleanup.
 * The shortcut store reads its language through the language store, so it is created after it and
 * destroyed before it. The action callbacks only bump fields of a local Counts, so every assertion
 * about behaviour is a count of how often each action fired. describe() turns checklist rows into
 * short strings, so one data table can check both the model and the widget. The layout tests also
 * save PNGs into a screenshots folder next to the test binary.
 */
#include "TestEnvironment.h"

#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/TextSizeStore.h"
#include "panel/FirstRunChecklistCardModel.h"
#include "panel/FirstRunChecklistView.h"
#include "PromptFixtures.h"
#include "widgets/InterfaceEnvironment.h"
#include "widgets/OrrisHollowsStyle.h"
#include "windows/firstrun/FirstRunWelcomeView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

namespace {

// Builds a fixture workspace that also has a file path. For example, saved("web", "Web") yields
// the name Web and the fileURL /srv/prompts/web.yaml. An empty name keeps whatever name the
// fixture gave.
PromptWorkspace saved(const QString& id, const QString& name = {},
                      PromptWorkspaceSource source = PromptWorkspaceSource::userWorkspace) {
    PromptWorkspace workspace = PromptFixtures::workspace(id, {}, {}, source);
    if (!name.isEmpty()) {
        workspace.name = name;
    }
    workspace.fileURL = QStringLiteral("/srv/prompts/") + id + QStringLiteral(".yaml");
    return workspace;
}

// Marks every listed step as completed. An empty list gives a snapshot in which no step is done.
FirstRunChecklistSnapshot snapshotOf(const QList<FirstRunStep>& steps) {
    FirstRunChecklistSnapshot snapshot;
    for (const FirstRunStep step : steps) {
        snapshot.completed.insert(step);
    }
    return snapshot;
}

// "workspace:button", "binding:menu(off)", "successfulCopy:done"...: one row as the card shows it.
QStringList describe(const QList<FirstRunChecklistRow>& rows) {
    QStringList lines;
    for (const FirstRunChecklistRow& row : rows) {
        QString control;
        // A row with no control reports whether its step is done. A button row is reported only as
        // "button". A bind-menu row also reports whether its control is enabled.
        switch (row.control) {
        case FirstRunChecklistRow::Control::none:
            control = row.done ? QStringLiteral("done") : QStringLiteral("open");
            break;
        case FirstRunChecklistRow::Control::button:
            control = QStringLiteral("button");
            break;
        case FirstRunChecklistRow::Control::bindMenu:
            control = row.controlEnabled ? QStringLiteral("menu") : QStringLiteral("menu(off)");
            break;
        }
        // For example, the binding step with a disabled menu gives "binding:menu(off)".
        lines.append(FirstRunSteps::rawValue(row.step) + QLatin1Char(':') + control);
    }
    return lines;
}

// Tallies of every callback the views can fire. The welcome actions and the card share the dismiss
// field. bound keeps the workspace ids in the order they were chosen, and menuOpen keeps every
// open or close report in order.
struct Counts {
    int create = 0;
    int openPanel = 0;
    int dismiss = 0;
    QStringList bound;
    int bindManager = 0;
    QList<bool> menuOpen;

    // Ordered as create, open panel, dismiss, which is the column order of the welcome data
    // tables.
    QList<int> welcome() const { return {create, openPanel, dismiss}; }
};

// The lambdas capture counts by reference, so the Counts must outlive the view that holds these
// actions.
FirstRunWelcomeModel::Actions welcomeActions(Counts& counts) {
    return {[&counts] { ++counts.create; }, [&counts] { ++counts.openPanel; }, [&counts] { ++counts.dismiss; }};
}

// The card's create-workspace button fires the first callback, which is counted in bindManager
// (see cardButtonsCallTheirActionOnceAndFollowTheLanguage). The fourth callback records each open
// (true) or close (false) of the bind menu.
FirstRunChecklistView::Actions cardActions(Counts& counts) {
    return {[&counts] { ++counts.bindManager; }, [&counts](const QString& id) { counts.bound.append(id); },
            [&counts] { ++counts.dismiss; }, [&counts](bool open) { counts.menuOpen.append(open); }};
}

// Logs a missing child and returns nullptr instead of failing. Some callers guard the result with
// QVERIFY, while others dereference it directly.
template <typename T> T* child(QWidget* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    if (!found) {
        qWarning("missing child %s", qPrintable(name));
    }
    return found;
}

// The dark look the app sets for every window.
QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(36, 38, 43));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
    palette.setColor(QPalette::Base, QColor(28, 29, 33));
    palette.setColor(QPalette::AlternateBase, QColor(44, 46, 52));
    palette.setColor(QPalette::Text, QColor(235, 235, 240));
    palette.setColor(QPalette::Button, QColor(52, 55, 62));
    palette.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    palette.setColor(QPalette::Highlight, QColor(88, 140, 230));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 160));
    // Greys out the text roles in the Disabled group, so a disabled control, such as the bind menu
    // button, looks different from an enabled one.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(120, 120, 128));
    }
    return palette;
}

// For example, the name "first-run-welcome-en" gives <binary
// dir>/../screenshots/first-run-welcome-en.png. The folder is created when needed, and the result
// of mkpath is not checked.
QString screenshotPath(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Every visible label gets the height its text needs at its width, and lies inside the view.
void verifyNothingClipped(QWidget* view) {
    for (QLabel* label : view->findChildren<QLabel*>()) {
        // isVisibleTo works before the view is shown, so hidden controls and empty labels are
        // skipped in either state.
        if (!label->isVisibleTo(view) || label->text().isEmpty()) {
            continue;
        }
        // A wrapped label is measured at its current width with heightForWidth, since its sizeHint
        // does not account for the width it was given. An unwrapped label must match its sizeHint
        // in both height and width.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(label->objectName() + ": " + label->text()));
        if (!label->wordWrap()) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        }
        // Maps the label's rectangle into the view's coordinates, so a label nested in a
        // sub-layout is checked against the view's own bounds.
        const QRect inView(label->mapTo(view, QPoint(0, 0)), label->size());
        QVERIFY2(view->rect().contains(inView), qPrintable(label->objectName()));
    }
    // Buttons are checked only for width, so their text is not elided.
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(view)) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
        }
    }
}

} // namespace

class FirstRunViewsTest : public QObject {
    Q_OBJECT

private:
    // One environment serves every test of this object. The stores made in init read their
    // defaults from it.
    TestEnvironment m_env;
    std::unique_ptr<AppLanguageStore> m_languages;
    std::unique_ptr<ShortcutSettingsStore> m_shortcuts;

private slots:
    void initTestCase() {
        // The Fusion style and the dark palette are set once for the whole application, so metrics
        // and screenshots do not depend on the platform's native style.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }

    void init() {
        // The system-language callback reports en-US, and English is also selected outright, so
        // every test starts in English.
        m_languages = std::make_unique<AppLanguageStore>(m_env.defaults(), [] { return QStringList{"en-US"}; });
        m_languages->setSelection(AppLanguage::english);
        // The shortcut store resolves its language through m_languages, so it is constructed after
        // that store. The default toggle shortcut is set again for each test, so a change made by
        // an earlier test does not carry over.
        m_shortcuts = std::make_unique<ShortcutSettingsStore>(m_env.defaults(),
                                                              [this] { return m_languages->resolvedLanguage(); });
        m_shortcuts->setTogglePanelShortcut(PromptKeyboardShortcut::defaultTogglePanel());
    }

    void cleanup() {
        // The shortcut store is released first, because its language callback dereferences
        // m_languages.
        m_shortcuts.reset();
        m_languages.reset();
    }

    void cardTextStepsUpWithThePanelTextSize() {
        Counts counts;
        QMap<PromptPanelTextSize, int> titlePixels;
        QMap<PromptPanelTextSize, int> rowPixels;
        for (const PromptPanelTextSize size : PromptPanelTextSizes::allCases()) {
            // A fresh panel for each size. The card is its child and is deleted with it at the end
            // of each pass.
            QWidget panel;
            // The size is applied before the card exists, so the first reading checks the size a
            // new card picks up at creation.
            applyInterfaceTextSize(&panel, size);
            auto* card = new FirstRunChecklistView(m_languages.get(), cardActions(counts), &panel);
            card->setState(snapshotOf({}), {});
            titlePixels[size] = child<QLabel>(card, "firstRunChecklistTitle")->font().pixelSize();
            // A size chosen while the card is shown reaches it too.
            applyInterfaceTextSize(&panel, PromptPanelTextSize::system);
            // The second reading, stored in rowPixels, reads the same title label again after a
            // round trip through system, so it checks a live update.
            applyInterfaceTextSize(&panel, size);
            rowPixels[size] = child<QLabel>(card, "firstRunChecklistTitle")->font().pixelSize();
        }
        // The title grows by 2 px at comfortable and by 4 px at large, relative to system.
        QCOMPARE(titlePixels[PromptPanelTextSize::comfortable], titlePixels[PromptPanelTextSize::system] + 2);
        QCOMPARE(titlePixels[PromptPanelTextSize::large], titlePixels[PromptPanelTextSize::system] + 4);
        // For every size, the live update must give the same pixel size as creation did.
        QCOMPARE(rowPixels, titlePixels);
    }

    void cardRowsFollowTheSnapshot_data() {
        QTest::addColumn<QList<FirstRunStep>>("done");
        QTest::addColumn<QList<PromptWorkspace>>("workspaces");
        QTest::addColumn<QStringList>("rows");

        const QList<PromptWorkspace> none;
        const QList<PromptWorkspace> one = {saved("mine")};
        // With no workspace, the binding row still shows its menu, but disabled.
        QTest::newRow("nothing done, nothing to bind")
            << QList<FirstRunStep>{} << none
            << QStringList{"workspace:button", "binding:menu(off)", "successfulCopy:open"};
        // Once a workspace is saved and the step is done, its row shows no control, and the bind
        // menu becomes enabled.
        QTest::newRow("workspace saved") << QList<FirstRunStep>{FirstRunStep::workspace} << one
                                         << QStringList{"workspace:done", "binding:menu", "successfulCopy:open"};
        QTest::newRow("copied only") << QList<FirstRunStep>{FirstRunStep::successfulCopy} << none
                                     << QStringList{"workspace:button", "binding:menu(off)", "successfulCopy:done"};
        // With every step complete, each row shows only "done".
        QTest::newRow("all done: no control is left")
            << FirstRunSteps::allCases() << one << QStringList{"workspace:done", "binding:done", "successfulCopy:done"};
    }

    void cardRowsFollowTheSnapshot() {
        QFETCH(QList<FirstRunStep>, done);
        QFETCH(QList<PromptWorkspace>, workspaces);
        QFETCH(QStringList, rows);
        // The model is checked first. Then the same inputs go through the widget, so the two
        // cannot drift apart.
        const FirstRunChecklistCardModel model(snapshotOf(done), workspaces);
        QCOMPARE(describe(model.rows()), rows);

        // The widget shows exactly the controls the model lists.
        Counts counts;
        FirstRunChecklistView card(m_languages.get(), cardActions(counts));
        card.setState(snapshotOf(done), workspaces);
        auto* create = child<QPushButton>(&card, "firstRunChecklistCreateWorkspaceButton");
        auto* bind = child<QPushButton>(&card, "firstRunChecklistBindMenuButton");
        QVERIFY(create && bind);
        // The create button is shown only when the workspace row is a button.
        QCOMPARE(!create->isHidden(), rows.at(0) == "workspace:button");
        // The bind button is shown for both "menu" and "menu(off)", but enabled only for "menu".
        QCOMPARE(!bind->isHidden(), rows.at(1).startsWith("binding:menu"));
        QCOMPARE(bind->isEnabled(), rows.at(1) == "binding:menu");
        // The done button stays visible in every state.
        QVERIFY(!child<QPushButton>(&card, "firstRunChecklistDoneButton")->isHidden());
        // The copy step has no control, so its state is read from the icon label's accessible
        // name, in English as set in init.
        const QString copyState = child<QLabel>(&card, "firstRunChecklistStepIcon.successfulCopy")->accessibleName();
        QCOMPARE(copyState, rows.at(2) == "successfulCopy:done" ? QStringLiteral("Copy a prompt: done")
                                                                : QStringLiteral("Copy a prompt: not done yet"));
    }

    void cardBindMenuOffersOnlySavedUserWorkspaces() {
        // Only "r-d" and "web" are both user workspaces and given a file by saved(). The global,
        // project, sample and plain fixture entries must stay out of the menu.
        const QList<PromptWorkspace> workspaces = {
            saved("g", "Global", PromptWorkspaceSource::global),
            saved("r-d", "R&D"),
            saved("p", "Project", PromptWorkspaceSource::projectConfig),
            saved("s", "Sample", PromptWorkspaceSource::transientSample),
            PromptFixtures::workspace("unsaved"),
            saved("web", "Web"),
        };
        Counts counts;
        FirstRunChecklistView card(m_languages.get(), cardActions(counts));
        card.setState(snapshotOf({FirstRunStep::workspace}), workspaces);
        auto* menu = child<QMenu>(&card, "firstRunChecklistBindMenu");
        QVERIFY(menu);
        QStringList titles;
        for (QAction* action : menu->actions()) {
            titles.append(action->text());
        }
        // A name with "&" shows as written, not as a mnemonic.
        QCOMPARE(titles, (QStringList{"R&&D", "Web"}));
        // The second action binds by workspace id ("web"), not by its title.
        menu->actions().at(1)->trigger();
        QCOMPARE(counts.bound, QStringList{"web"});
        // Choosing a workspace neither opens the manager nor dismisses the card.
        QCOMPARE(counts.bindManager + counts.dismiss, 0);
        // Open, it holds the panel as the panel's other menus do.
        menu->popup(QPoint(0, 0));
        // QTRY_VERIFY polls until a timeout, so the popup has time to appear.
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        // Exactly one report each way: true when the menu opened and false when it hid.
        QCOMPARE(counts.menuOpen, (QList<bool>{true, false}));
    }

    void cardButtonsCallTheirActionOnceAndFollowTheLanguage() {
        Counts counts;
        FirstRunChecklistView card(m_languages.get(), cardActions(counts));
        // An empty snapshot with no workspaces, so the create-workspace button is shown.
        card.setState({}, {});
        QTest::mouseClick(child<QPushButton>(&card, "firstRunChecklistCreateWorkspaceButton"), Qt::LeftButton);
        QCOMPARE(counts.bindManager, 1);
        // Done fires dismiss once and leaves the create count as it was.
        QTest::mouseClick(child<QPushButton>(&card, "firstRunChecklistDoneButton"), Qt::LeftButton);
        QCOMPARE(counts.dismiss, 1);
        QCOMPARE(counts.bindManager, 1);

        auto* title = child<QLabel>(&card, "firstRunChecklistTitle");
        QCOMPARE(title->text(), L10n::string(L10N("first.checklist.title"), AppLanguage::english));
        // The card is not given its state again: its texts follow the language store on their own.
        m_languages->setSelection(AppLanguage::zhHans);
        QCOMPARE(title->text(), L10n::string(L10N("first.checklist.title"), AppLanguage::zhHans));
        QCOMPARE(child<QPushButton>(&card, "firstRunChecklistDoneButton")->accessibleName(),
                 L10n::string(L10N("action.done.tip"), AppLanguage::zhHans));
    }

    void welcomeStepsNameTheHotKeyAndFollowItsChanges() {
        Counts counts;
        FirstRunWelcomeView view(m_shortcuts.get(), m_languages.get(), welcomeActions(counts));
        // The label with suffix .1 is the one that shows the toggle-panel shortcut.
        auto* detail = child<QLabel>(&view, "firstRunWelcomeStepDetail.1");
        QVERIFY(detail);
        const QString initial = PromptKeyboardShortcut::defaultTogglePanel().displayString();
        QCOMPARE(detail->text(), L10n::string(L10N("first.welcome.step.open.detail"), AppLanguage::english, initial));

        // Key code 0 with control and option. Storing it must update the label at once.
        const PromptKeyboardShortcut changed{0, ModifierFlags::control | ModifierFlags::option};
        m_shortcuts->setTogglePanelShortcut(changed);
        QVERIFY(detail->text().contains(changed.displayString()));
        QVERIFY(!detail->text().contains(initial));

        // The language change re-renders the detail with the changed shortcut, not the default.
        m_languages->setSelection(AppLanguage::zhHans);
        QCOMPARE(detail->text(),
                 L10n::string(L10N("first.welcome.step.open.detail"), AppLanguage::zhHans, changed.displayString()));
        QCOMPARE(view.windowTitle(), L10n::string(L10N("first.welcome.window.title"), AppLanguage::zhHans));

        // The model's step list is a pure function of shortcut and language, so it can be checked
        // without any widget.
        const QList<FirstRunWelcomeModel::Step> steps = FirstRunWelcomeModel::steps(changed, AppLanguage::english);
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(1).title, L10n::string(L10N("first.welcome.step.workspace.title"), AppLanguage::english));
        QCOMPARE(steps.at(2).detail, L10n::string(L10N("first.welcome.step.copy.detail"), AppLanguage::english));
    }

    void welcomeEndsOnceWhateverEndsIt_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("calls"); // create, open panel, dismiss

        // Each button fires its own action once and nothing else.
        QTest::newRow("create") << "firstRunWelcomeCreateWorkspaceButton" << QList<int>{1, 0, 0};
        QTest::newRow("open panel") << "firstRunWelcomeOpenPanelButton" << QList<int>{0, 1, 0};
        QTest::newRow("later") << "firstRunWelcomeLaterButton" << QList<int>{0, 0, 1};
    }

    void welcomeEndsOnceWhateverEndsIt() {
        QFETCH(QString, button);
        QFETCH(QList<int>, calls);

        Counts counts;
        FirstRunWelcomeView view(m_shortcuts.get(), m_languages.get(), welcomeActions(counts));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(child<QPushButton>(&view, button), Qt::LeftButton);
        QCOMPARE(counts.welcome(), calls);
        // The window closing after the button, and any further press, count no more.
        QVERIFY(view.close());
        QTest::mouseClick(child<QPushButton>(&view, "firstRunWelcomeLaterButton"), Qt::LeftButton);
        QCOMPARE(counts.welcome(), calls);

        // A new showing: the guide can end again.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(child<QPushButton>(&view, button), Qt::LeftButton);
        // A new showing lets the guide end again, so every count doubles. For example, "open
        // panel" goes from {0, 1, 0} to {0, 2, 0}.
        QCOMPARE(counts.welcome(), (QList<int>{calls[0] * 2, calls[1] * 2, calls[2] * 2}));
    }

    // The default button is filled with the accent: its focus ring is drawn in its text colour,
    // since the accent ring of the other buttons would not show on it.
    void theDefaultButtonShowsAFocusRing() {
        // The style is declared before the view, so it is destroyed after the view and the button
        // never holds a destroyed style.
        OrrisHollowsStyle style;
        Counts counts;
        FirstRunWelcomeView view(m_shortcuts.get(), m_languages.get(), welcomeActions(counts));
        auto* create = view.findChild<QPushButton*>(QStringLiteral("firstRunWelcomeCreateWorkspaceButton"));
        QVERIFY(create != nullptr);
        create->setStyle(&style);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Pixels of the text colour in the band along the button's edges, where no label is drawn.
        const auto ringPixels = [create] {
            const QImage image = create->grab().toImage();
            const QColor text = create->palette().color(QPalette::ButtonText);
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // The band is 5 px wide along each side of the grabbed image.
                    const bool edge = x < 5 || y < 5 || x >= image.width() - 5 || y >= image.height() - 5;
                    const QColor c = image.pixelColor(x, y);
                    // A pixel counts when each of its channels is within 40 of the ButtonText
                    // colour.
                    count += edge && std::abs(c.red() - text.red()) < 40 && std::abs(c.green() - text.green()) < 40 &&
                                     std::abs(c.blue() - text.blue()) < 40
                                 ? 1
                                 : 0;
                }
            }
            return count;
        };
        // The baseline holds whatever text-coloured pixels fall in the band without focus. The
        // label itself lies away from the edges.
        const int unfocused = ringPixels();
        // Tab focus is used because it is the focus reason that calls for a visible ring.
        create->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(create->hasFocus());
        const int focused = ringPixels();
        view.grab().save(screenshotPath(QStringLiteral("first-run-welcome-default-focused")));
        // Focus must add at least one button width of pixels, about one edge line. For example,
        // with a 120 px button and 10 pixels unfocused, at least 130 are needed.
        QVERIFY2(focused >= unfocused + create->width(),
                 qPrintable(QStringLiteral("%1 ring pixels focused, %2 not").arg(focused).arg(unfocused)));
    }

    void closingTheWelcomeWindowActsLikeLater() {
        Counts counts;
        FirstRunWelcomeView view(m_shortcuts.get(), m_languages.get(), welcomeActions(counts));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Closing before any button counts as one dismiss, and the model records windowClosed as
        // the way the guide ended.
        QVERIFY(view.close());
        QCOMPARE(counts.welcome(), (QList<int>{0, 0, 1}));
        QCOMPARE(view.model().finishedBy(), std::optional(FirstRunWelcomeFinish::windowClosed));
        // A host window routes its own close box here: still once.
        QVERIFY(!view.finish(FirstRunWelcomeFinish::windowClosed));
        QVERIFY(!view.finish(FirstRunWelcomeFinish::createWorkspace));
        QCOMPARE(counts.welcome(), (QList<int>{0, 0, 1}));
    }

    void aHostedGuideWorksAgainAtItsNextShowing() {
        Counts counts;
        QWidget window;
        // The view is a child of a plain window, so it sees the showing of that window, not its
        // own.
        auto* view = new FirstRunWelcomeView(m_shortcuts.get(), m_languages.get(), welcomeActions(counts), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QPushButton>(view, "firstRunWelcomeLaterButton"), Qt::LeftButton);
        // The host routes its close box to the view; the guide already ended.
        QVERIFY(!view->finish(FirstRunWelcomeFinish::windowClosed));
        // Hiding and showing the host again starts a new showing. After Later gave {0, 0, 1}, the
        // create click adds one create, giving {1, 0, 1}.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QPushButton>(view, "firstRunWelcomeCreateWorkspaceButton"), Qt::LeftButton);
        QCOMPARE(counts.welcome(), (QList<int>{1, 0, 1}));
    }

    void returnPressesCreateAndEscapeActsLikeLater_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QList<int>>("calls");

        // An empty focus name means the host window itself holds focus.
        QTest::newRow("return") << int(Qt::Key_Return) << "" << QList<int>{1, 0, 0};
        // Return and keypad Enter fire create even when Later or Open panel has focus.
        QTest::newRow("return with Later focused")
            << int(Qt::Key_Return) << "firstRunWelcomeLaterButton" << QList<int>{1, 0, 0};
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "firstRunWelcomeOpenPanelButton" << QList<int>{1, 0, 0};
        // Escape acts like Later even when the create button has focus.
        QTest::newRow("escape") << int(Qt::Key_Escape) << "firstRunWelcomeCreateWorkspaceButton" << QList<int>{0, 0, 1};
    }

    void returnPressesCreateAndEscapeActsLikeLater() {
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(QList<int>, calls);

        Counts counts;
        // Hosted in a window of its own, as the shell does it.
        QWidget window;
        auto* view = new FirstRunWelcomeView(m_shortcuts.get(), m_languages.get(), welcomeActions(counts), &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // child() returns nullptr for an unknown name, so the focus names must match the view's
        // object names.
        QWidget* target = focus.isEmpty() ? static_cast<QWidget*>(&window) : child<QPushButton>(view, focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(counts.welcome(), calls);
        // A second press of the same key must not fire again, because the guide has already ended.
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(counts.welcome(), calls);
    }

    void everyControlIsNamed() {
        Counts counts;
        FirstRunWelcomeView view(m_shortcuts.get(), m_languages.get(), welcomeActions(counts));
        FirstRunChecklistView card(m_languages.get(), cardActions(counts));
        // One saved workspace, so the card is given state with a workspace to bind.
        card.setState({}, {saved("mine")});
        for (QWidget* root : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&card)}) {
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                // Buttons and texts; a label that only holds a picture is decoration.
                const auto* label = qobject_cast<QLabel*>(widget);
                // Every push button and every label with text needs both an object name, which the
                // other tests find it by, and an accessible name.
                if (qobject_cast<QPushButton*>(widget) || (label && !label->text().isEmpty())) {
                    QVERIFY2(!widget->objectName().isEmpty(), widget->metaObject()->className());
                    QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
                }
            }
        }
    }

    void screenshotsShowEverythingUnclipped_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<PromptPanelTextSize>("textSize");
        QTest::newRow("en") << AppLanguage::english << PromptPanelTextSize::system;
        QTest::newRow("zh-Hans") << AppLanguage::zhHans << PromptPanelTextSize::system;
        QTest::newRow("en-large") << AppLanguage::english << PromptPanelTextSize::large;
        QTest::newRow("zh-Hans-large") << AppLanguage::zhHans << PromptPanelTextSize::large;
    }

    void screenshotsShowEverythingUnclipped() {
        QFETCH(AppLanguage, language);
        QFETCH(PromptPanelTextSize, textSize);
        m_languages->setSelection(language);
        // For example, Chinese with large text gives "zh-Hans-" followed by the raw value of
        // large.
        QString suffix = language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
        if (textSize != PromptPanelTextSize::system) {
            suffix += QStringLiteral("-") + PromptPanelTextSizes::rawValue(textSize);
        }
        Counts counts;

        // The text size is chosen while the guide is open: it follows at once.
        TextSizeStore sizes(m_env.defaults());
        sizes.setSelection(PromptPanelTextSize::system);
        FirstRunWelcomeView view(m_shortcuts.get(), m_languages.get(), welcomeActions(counts));
        applyInterfaceTextSize(&view, sizes);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int systemTitle = view.findChild<QLabel*>("firstRunWelcomeTitle")->font().pixelSize();
        sizes.setSelection(textSize);
        // Lets any pending update run before the font is read.
        QCoreApplication::processEvents();
        QCOMPARE(view.findChild<QLabel*>("firstRunWelcomeTitle")->font().pixelSize(),
                 qRound(systemTitle * PromptPanelTextSizes::basePixelSize(textSize) / 13.0));
        // The width stays fixed at every size. The height is pinned only at system size, so larger
        // text may make the view taller.
        QCOMPARE(view.width(), FirstRunWelcomeView::contentSize.width());
        if (textSize == PromptPanelTextSize::system) {
            QCOMPARE(view.size(), FirstRunWelcomeView::contentSize);
        }
        verifyNothingClipped(&view);
        QVERIFY(view.grab().save(screenshotPath(QStringLiteral("first-run-welcome-") + suffix)));

        const struct {
            const char* name;
            QList<FirstRunStep> done;
            QList<PromptWorkspace> workspaces;
        } states[] = {
            {"fresh", {}, {}},
            {"partly", {FirstRunStep::workspace}, {saved("mine", "My workspace")}},
            {"done", FirstRunSteps::allCases(), {saved("mine", "My workspace")}},
        };
        for (const auto& state : states) {
            // The width of the panel's list column.
            QWidget host;
            host.setFixedWidth(360);
            auto* card = new FirstRunChecklistView(m_languages.get(), cardActions(counts), &host);
            // This time the size is applied after the card is created as a child, the opposite
            // order from the first test.
            applyInterfaceTextSize(&host, textSize);
            QCOMPARE(card->findChild<QLabel*>("firstRunChecklistTitle")->font().pixelSize(),
                     textSize == PromptPanelTextSize::system ? 13 : 17);
            card->setState(snapshotOf(state.done), state.workspaces);
            // The card is fixed to the host width, and adjustSize then gives it the height its
            // content needs before the clipping check.
            card->setFixedWidth(host.width());
            card->adjustSize();
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            verifyNothingClipped(card);
            QVERIFY(
                card->grab().save(screenshotPath(QStringLiteral("first-run-checklist-%1-%2").arg(state.name, suffix))));
        }
    }
};

QTEST_MAIN(FirstRunViewsTest)
#include "tst_firstrunviews.moc"
