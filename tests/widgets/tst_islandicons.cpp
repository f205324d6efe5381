// The one icon painter: every symbol of every style paints something, and every symbol name the
// models hand their views is one the view's style draws (an unknown name would silently paint a
// dot, or nothing).

#include "model/KeyboardShortcutModels.h"
#include "panel/EmptyViewSpec.h"
#include "panel/header/EnvironmentOverviewPresentation.h"
#include "widgets/IslandIcons.h"
#include "windows/firstrun/FirstRunWelcomeModel.h"
#include "windows/settings/SettingsModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

using Style = IslandIcons::Style;
Q_DECLARE_METATYPE(IslandIcons::Style)

class IslandIconsTest : public QObject {
    Q_OBJECT

    static int paintedPixels(const QString& name, Style style) {
        const QImage image = IslandIcons::pixmap(name, Qt::white, 24, 1, {.style = style}).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return count;
    }

    static void addRow(Style style, const QString& name, const QString& from) {
        QTest::addRow("%s: %s", qPrintable(from), qPrintable(name)) << style << name;
    }

private slots:
    void everySymbolPaints_data() {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("name");
        const QList<QPair<Style, QString>> styles = {{Style::line, QStringLiteral("line")},
                                                     {Style::tile, QStringLiteral("tile")},
                                                     {Style::guide, QStringLiteral("guide")},
                                                     {Style::outline, QStringLiteral("outline")},
                                                     {Style::placeholder, QStringLiteral("placeholder")}};
        for (const auto& [style, styleName] : styles) {
            const QStringList names = IslandIcons::names(style);
            QVERIFY(!names.isEmpty());
            for (const QString& name : names) {
                addRow(style, name, styleName);
            }
        }
    }
    void everySymbolPaints() {
        QFETCH(Style, style);
        QFETCH(QString, name);
        QVERIFY(IslandIcons::isKnown(name, style));
        QVERIFY(paintedPixels(name, style) > 0);
    }

    void theNamesTheModelsHandTheViewsAreDrawn_data() {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("name");
        using Kind = PanelEmptyStateReason::Kind;
        for (const Kind kind : {Kind::recognizedUnbound, Kind::noSearchResults, Kind::noWorkspaces,
                                Kind::editableWorkspaceEmpty, Kind::automationPermission, Kind::unavailable}) {
            for (const bool canInstall : {false, true}) {
                PanelEmptyState state;
                state.reason = kind == Kind::recognizedUnbound ? PanelEmptyStateReason::recognizedUnbound("Zed")
                                                               : PanelEmptyStateReason::of(kind);
                state.actions = {EmptyPromptAction::clearSearch, EmptyPromptAction::createWorkspace,
                                 EmptyPromptAction::installOrImport, EmptyPromptAction::createPrompt,
                                 EmptyPromptAction::importPrompts};
                const EmptyViewSpec spec = EmptyViewSpec::make(state, canInstall, true, AppLanguage::english);
                addRow(Style::line, spec.icon, QStringLiteral("empty panel"));
                addRow(Style::line, spec.primaryIcon, QStringLiteral("empty panel button"));
                if (spec.secondary) {
                    addRow(Style::line, spec.secondary->icon, QStringLiteral("empty panel button"));
                }
            }
        }
        for (const SettingsCategory category : SettingsModel::allCategories()) {
            addRow(Style::line, SettingsModel::categorySymbol(category), QStringLiteral("settings"));
        }
        for (const EnvironmentOverviewItem& item : EnvironmentOverviewPresentation::items(
                 AgentContext(), std::nullopt, ContextMatchDetails(), AppLanguage::english)) {
            addRow(Style::line, item.icon, QStringLiteral("environment"));
        }
        for (const FirstRunWelcomeModel::Step& step :
             FirstRunWelcomeModel::steps(PromptKeyboardShortcut::defaultTogglePanel(), AppLanguage::english)) {
            addRow(Style::guide, step.symbol, QStringLiteral("welcome guide"));
        }
    }
    void theNamesTheModelsHandTheViewsAreDrawn() {
        QFETCH(Style, style);
        QFETCH(QString, name);
        QVERIFY(IslandIcons::isKnown(name, style));
    }
};

QTEST_MAIN(IslandIconsTest)
#include "tst_islandicons.moc"
