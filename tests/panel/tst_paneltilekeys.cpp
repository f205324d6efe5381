// The panel's tiles from the keyboard and under deletion, offscreen over real files: the selected
// tile's edit menu opens on the Menu key, on Shift+F10 and from the grid's one Tab stop; deleting a
// tile leaves the stage where the user scrolled it.
#include "FakeClipboard.h"
#include "FakePromptCopySound.h"
#include "TestEnvironment.h"

#include "context/ContextDetector.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "panel/header/SearchIslandView.h"
#include "panel/island/IslandMorphState.h"
#include "panel/PanelViewModel.h"
#include "panel/PromptPanelWidget.h"
#include "panel/tiles/PromptSectionsView.h"
#include "panel/tiles/PromptTileView.h"
#include "panel/tiles/TileCornerButton.h"
#include "services/RequestBus.h"
#include "store/PromptCopySoundPlayer.h"
#include "store/PromptStore.h"
#include "store/PromptVariableValueStore.h"
#include "widgets/OrrisHollowsAppearance.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

QByteArray promptsYaml(int count) {
    QByteArray yaml;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        yaml += "  - id: \"p" + n + "\"\n    title: \"Prompt " + n + "\"\n    group: \"General\"\n    text: \"Text " +
                n + "\"\n";
    }
    return yaml;
}

// The panel's content, shown and opened, over `count` prompts of a workspace bound to the terminal
// (its tiles are editable) or of the global file (they are not).
struct TileKeysHarness {
    TestEnvironment env;
    AppLanguageStore languages{env.defaults(), [] { return QStringList{"en-US"}; }};
    PromptStore store{env.environment(), [] { return AppLanguage::english; }, false};
    ContextDetector detector{env.environment(), [] { return QStringList(); },
                             ContextDetector::Platform{.startsTimer = false}};
    ShortcutSettingsStore shortcuts{env.defaults(), [] { return AppLanguage::english; }};
    RequestBus requests;
    IslandMorphState morph{env.environment().scheduler};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSoundBoard> sounds = FakeSoundBoard::make();
    PromptCopySoundPlayer player{4, sounds->factory()};
    PromptVariableValueStore values{env.environment()};
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PromptPanelWidget> panel;

    TileKeysHarness(int count, bool editable) {
        L10n::setCurrentLanguageProvider([] { return AppLanguage::english; });
        if (editable) {
            env.writeFile(".orris-hollows/workspaces/shop.yaml",
                          "workspace:\n  name: \"Shop\"\n  match_paths: []\n\nprompts:\n" + promptsYaml(count));
        } else {
            env.writeFile(".orris-hollows/global.yaml", "prompts:\n" + promptsYaml(count));
        }
        QSignalSpy content(&store, &PromptStore::contentChanged);
        store.reload();
        content.wait(5000);
        AgentContext context;
        context.agent = AgentType::terminal;
        context.frontmostAppName = QStringLiteral("XTerm");
        if (editable) {
            store.bindContext(context, QStringLiteral("shop"));
        }
        morph.setPinnedContext(context);
        model = std::make_unique<PanelViewModel>(PanelViewModel::Dependencies{store,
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
                                                                              {},
                                                                              {},
                                                                              {},
                                                                              [] { return false; }});
        panel = std::make_unique<PromptPanelWidget>(*model, PanelSheetFactories{});
        panel->resize(720, 640);
        OrrisHollowsAppearance::applyDark(*static_cast<QApplication*>(QCoreApplication::instance()));
        panel->show();
        panel->activateWindow();
        if (!QTest::qWaitForWindowActive(panel.get())) {
            qWarning("the panel did not become active");
        }
        morph.open(false);
        model->evaluate();
        // The first prompt is selected shortly after the content shows.
        env.scheduler().advance(PanelViewModel::initialSelectionDelay);
        env.scheduler().advance(PanelViewModel::searchFocusDelay);
    }
    ~TileKeysHarness() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        panel.reset();
        model.reset();
        L10n::setCurrentLanguageProvider({});
    }

    QLineEdit* search() const { return panel->searchView()->field(); }
    PromptTileView* tile(const QString& id) const { return panel->findChild<PromptSectionsView*>()->tile(id); }
    QScrollBar* stageBar() const {
        return panel->findChild<QScrollArea*>(QStringLiteral("promptStage"))->verticalScrollBar();
    }
    QString selected() const { return model->selectedPromptID().value_or(QString()); }
};

// The tile menu that is open, or null.
QMenu* openTileMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->objectName() == QStringLiteral("promptTileEditMenu") ? menu : nullptr;
}

// Chooses the menu's item of that name.
void choose(QMenu* menu, const QString& item) {
    QAction* action = menu->findChild<QAction*>(item);
    QVERIFY(action != nullptr);
    action->trigger();
    menu->close();
}

} // namespace

class TestPanelTileKeys : public QObject {
    Q_OBJECT

private slots:
    // The keys a desktop offers for the menu of the item in hand open the selected tile's edit
    // menu, with the keyboard in the search field; what is chosen there acts on that prompt.
    void menuKeysOpenTheSelectedTilesMenu_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void menuKeysOpenTheSelectedTilesMenu() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TileKeysHarness h(12, true);
        h.model->moveSelection(1);
        QCOMPARE(h.selected(), "p2");
        QTRY_COMPARE(QApplication::focusWidget(), h.search());
        QTest::keyClick(h.search(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QMenu* menu = openTileMenu();
        QVERIFY(menu != nullptr);
        QCOMPARE(h.tile("p2")->openMenu(), menu);
        // Under the tile's menu button, as a click would open it.
        const QRect button(h.tile("p2")->moreButton()->mapToGlobal(QPoint(0, 0)), h.tile("p2")->moreButton()->size());
        QVERIFY(qAbs(menu->pos().x() - button.left()) <= 2 && menu->pos().y() > button.bottom());
        choose(menu, QStringLiteral("delete"));
        QVERIFY(h.model->pendingDeletion().has_value());
        QCOMPARE(h.model->pendingDeletion()->prompt.id, "p2");
    }

    // Where a pointer finds no menu the keys open none: on a tile that cannot be edited, on a tile
    // whose copied badge stands in the menu button's place (until it goes), and in a panel whose
    // sheet has the keyboard.
    void menuKeysOpenNoMenuWhereThePointerFindsNone() {
        {
            TileKeysHarness h(12, false);
            QTest::keyClick(h.search(), Qt::Key_F10, Qt::ShiftModifier);
            QTest::keyClick(h.search(), Qt::Key_Menu);
            QVERIFY(QApplication::activePopupWidget() == nullptr);
            // The X11 platform also sends the Menu key as a context-menu request to the focused
            // control: the search field's own menu does not open in the tile's place either. (A
            // menu that opened would run its own loop; the timer closes it and tells.)
            QPointer<QWidget> opened;
            QTimer::singleShot(0, [&opened] {
                opened = QApplication::activePopupWidget();
                if (opened != nullptr) {
                    opened->close();
                }
            });
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), h.search()->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(h.search(), &menuKey);
            QCoreApplication::processEvents();
            QVERIFY2(opened == nullptr, "the Menu key opened the search field's own menu");
        }
        TileKeysHarness h(12, true);
        h.model->copySelectedPrompt();
        QVERIFY(h.model->copyFeedback().has_value());
        QTest::keyClick(h.search(), Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        h.env.scheduler().advance(PanelViewModel::copiedBadgeLifetime);
        QVERIFY(!h.model->copyFeedback().has_value());
        QTest::keyClick(h.search(), Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = openTileMenu();
        QVERIFY(menu != nullptr);
        menu->close();

        h.model->requestDelete(h.model->snapshot().visiblePrompts.first());
        QVERIFY(h.model->isLocked());
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr && focused != h.search());
        QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
        QTest::keyClick(focused, Qt::Key_Menu);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    // Tab meets one tile control: the selected tile's menu button, which follows the selection,
    // shows a ring while it has the keyboard, and opens its tile's menu on Space.
    void theSelectedTilesMenuButtonIsTheGridsOneTabStop() {
        TileKeysHarness h(12, true);
        QTRY_COMPARE(QApplication::focusWidget(), h.search());
        const auto tileStops = [&h] {
            QList<QWidget*> stops;
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focused = QApplication::focusWidget();
                if (focused == h.search()) {
                    break;
                }
                if (qobject_cast<TileCornerButton*>(focused) != nullptr) {
                    stops << focused;
                }
            }
            return stops;
        };
        QCOMPARE(tileStops(), QList<QWidget*>{h.tile("p1")->moreButton()});
        h.model->moveSelection(1);
        QCOMPARE(tileStops(), QList<QWidget*>{h.tile("p2")->moreButton()});

        TileCornerButton* button = h.tile("p2")->moreButton();
        const QImage plain = button->grab().toImage();
        while (QApplication::focusWidget() != button) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(button->grab().toImage() != plain);
        QTest::keyClick(button, Qt::Key_Space);
        QMenu* menu = openTileMenu();
        QVERIFY(menu != nullptr);
        QCOMPARE(h.tile("p2")->openMenu(), menu);
        choose(menu, QStringLiteral("delete"));
        QCOMPARE(h.model->pendingDeletion()->prompt.id, "p2");
    }

    // A tile deleted far down the stage leaves the stage where it was, whether or not it was the
    // selected one (the selection then falls back to the first prompt, out of view).
    // The preview goes as the pointer leaves its tile, also when the tile heard of the pointer
    // without the window's own tracking (as after a menu that held the pointer while it crossed
    // the tiles): moving onto the search field or onto another tile takes it away; the tile the
    // pointer rests on then shows its own.
    void thePreviewGoesWithThePointerWhateverTheTileMissed_data() {
        QTest::addColumn<QString>("to");
        QTest::newRow("the search field") << "search";
        QTest::newRow("another tile") << "tile";
    }
    void thePreviewGoesWithThePointerWhateverTheTileMissed() {
        QFETCH(QString, to);
        TileKeysHarness h(6, false);
        PromptTileView* first = h.tile("p1");
        QVERIFY(first != nullptr);
        const QPointF inside(first->width() / 2.0, first->height() / 2.0);
        QEnterEvent enter(inside, first->mapTo(first->window(), inside), first->mapToGlobal(inside));
        QCoreApplication::sendEvent(first, &enter);
        h.env.scheduler().advance(PanelViewModel::hoverPreviewDelay);
        QVERIFY(h.model->previewPrompt().has_value());
        QCOMPARE(h.model->previewPrompt()->id, QStringLiteral("p1"));

        QWidget* target = to == "search" ? static_cast<QWidget*>(h.search()) : h.tile("p2");
        QTest::mouseMove(target, target->rect().center());
        QTRY_COMPARE(h.model->previewPrompt(), std::nullopt);
        QVERIFY(!first->isHovered());
        h.env.scheduler().advance(PanelViewModel::hoverPreviewDelay);
        QCOMPARE(h.model->previewPrompt().has_value(), to == "tile");
    }

    void deletingATileLeavesTheStageWhereItWas_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("another tile than the selected one") << false;
        QTest::newRow("the selected tile") << true;
    }
    void deletingATileLeavesTheStageWhereItWas() {
        QFETCH(bool, selected);
        TileKeysHarness h(60, true);
        QScrollBar* bar = h.stageBar();
        QTRY_VERIFY(bar->maximum() > 1000);
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        // A prompt whose tile shows in the middle of the stage now.
        QString deleted;
        for (const PromptItem& prompt : h.model->snapshot().visiblePrompts) {
            PromptTileView* tile = h.tile(prompt.id);
            const int top = tile != nullptr ? tile->mapTo(h.panel.get(), QPoint(0, 0)).y() : -1;
            if (tile != nullptr && tile->isVisible() && top > 300 && top < 480) {
                deleted = prompt.id;
                break;
            }
        }
        QVERIFY(!deleted.isEmpty());
        if (selected) {
            h.model->select(deleted);
        }
        for (const PromptItem& prompt : h.model->snapshot().visiblePrompts) {
            if (prompt.id == deleted) {
                h.model->requestDelete(prompt);
            }
        }
        h.model->confirmDelete();
        QTRY_COMPARE(h.model->snapshot().visiblePrompts.size(), 59);
        QCoreApplication::processEvents();
        // The first prompt: the opening selection, or where a deleted selection falls back to.
        QCOMPARE(h.selected(), "p1");
        QCOMPARE(bar->value(), scrolled);
    }
};

QTEST_MAIN(TestPanelTileKeys)
#include "tst_paneltilekeys.moc"
