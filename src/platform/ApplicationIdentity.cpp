/*
 * Turns what X11 or Wayland report about a window's owner into an ApplicationIdentity for the
 * agent classifier. fromWindow accepts the desktop-entry id as a bundle identifier only when it
 * has Flatpak's reverse-DNS shape. It then looks up the trimmed, lower-cased WM_CLASS class,
 * instance and executable name in a fixed table of known apps. A hit sets the name and may drop
 * the id; a miss falls back to the first non-empty raw name. The table is built once, on first
 * use, from a static array.
 */
#include "platform/ApplicationIdentity.h"

#include "model/AgentType.h"
#include "model/TextPrimitives.h"

#include <QHash>

#include <utility>

namespace {

// Lower-cased WM_CLASS strings, Wayland app ids and executable names of the apps the classifier
// knows, with the names it recognises them by.
const QHash<QString, QString>& knownApplications() {
    // Keys must stay lower-case: tableName lowers its input before the lookup, so a key with a
    // capital could never match. A repeated key would keep only its last row, since QHash::insert
    // replaces.
    static const QHash<QString, QString> table = [] {
        static const std::pair<const char*, const char*> rows[] = {
            {"code", "Visual Studio Code"},
            // The app ids of the URL-handler entry and of the Flatpak.
            {"code-url-handler", "Visual Studio Code"},
            {"com.visualstudio.code", "Visual Studio Code"},
            {"cursor", "Cursor"},
            {"windsurf", "Windsurf"},
            {"zed", "Zed"},
            {"dev.zed.zed", "Zed"},
            {"zed-editor", "Zed"},
            {"zeditor", "Zed"},
            {"jetbrains-idea", "IntelliJ IDEA"},
            {"jetbrains-idea-ce", "IntelliJ IDEA"},
            {"jetbrains-pycharm", "PyCharm"},
            {"jetbrains-pycharm-ce", "PyCharm"},
            {"jetbrains-webstorm", "WebStorm"},
            {"jetbrains-goland", "GoLand"},
            {"jetbrains-clion", "CLion"},
            {"jetbrains-phpstorm", "PhpStorm"},
            {"jetbrains-rubymine", "RubyMine"},
            {"jetbrains-datagrip", "DataGrip"},
            {"jetbrains-rider", "Rider"},
            {"google-chrome", "Google Chrome"},
            {"google-chrome-stable", "Google Chrome"},
            {"chrome", "Google Chrome"},
            {"com.google.chrome", "Google Chrome"},
            {"google-chrome-beta", "Google Chrome Beta"},
            {"google-chrome-unstable", "Google Chrome Dev"},
            {"google-chrome-canary", "Google Chrome Canary"},
            // Chrome's open-source base, which has no agent type of its own.
            {"chromium", "Chrome"},
            {"chromium-browser", "Chrome"},
            {"org.chromium.chromium", "Chrome"},
            {"firefox", "Firefox"},
            {"firefox-esr", "Firefox"},
            {"org.mozilla.firefox", "Firefox"},
            {"firefoxdeveloperedition", "Firefox Developer Edition"},
            {"firefox-developer-edition", "Firefox Developer Edition"},
            {"firefox-nightly", "Firefox Nightly"},
            {"brave-browser", "Brave Browser"},
            {"brave", "Brave Browser"},
            {"brave-browser-beta", "Brave Browser Beta"},
            {"brave-browser-dev", "Brave Browser Dev"},
            {"brave-browser-nightly", "Brave Browser Nightly"},
            {"microsoft-edge", "Microsoft Edge"},
            {"microsoft-edge-stable", "Microsoft Edge"},
            {"msedge", "Microsoft Edge"},
            {"microsoft-edge-beta", "Microsoft Edge Beta"},
            {"microsoft-edge-dev", "Microsoft Edge Dev"},
            {"ghostty", "Ghostty"},
            {"com.mitchellh.ghostty", "Ghostty"},
            {"gnome-terminal", "Terminal"},
            {"gnome-terminal-server", "Terminal"},
            {"org.gnome.terminal", "Terminal"},
            {"org.gnome.console", "Terminal"},
            {"kgx", "Terminal"},
            {"konsole", "Terminal"},
            {"org.kde.konsole", "Terminal"},
            {"xfce4-terminal", "Terminal"},
            {"com.gexperts.tilix", "Terminal"},
            {"kitty", "Terminal"},
            {"alacritty", "Terminal"},
            {"wezterm", "Terminal"},
            {"wezterm-gui", "Terminal"},
            {"org.wezfurlong.wezterm", "Terminal"},
            {"tilix", "Terminal"},
            {"xterm", "Terminal"},
            {"uxterm", "Terminal"},
            {"foot", "Terminal"},
            {"footclient", "Terminal"},
            {"org.codeberg.dnkl.foot", "Terminal"},
            {"weston-terminal", "Terminal"},
            {"org.freedesktop.weston.wayland-terminal", "Terminal"},
        };
        QHash<QString, QString> result;
        for (const auto& [key, name] : rows) {
            result.insert(QString::fromLatin1(key), QString::fromLatin1(name));
        }
        return result;
    }();
    return table;
}

bool isIdentifierElement(QStringView element) {
    // An empty element, from ".." or a leading or trailing dot, or a leading digit rejects the
    // whole id.
    if (element.isEmpty() || element.front().isDigit()) {
        return false;
    }
    for (QChar c : element) {
        // Plain ASCII ranges rather than QChar::isLetter, so any non-ASCII letter rejects the
        // element.
        const bool allowed =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Flatpak's rule for application ids: three or more dot-separated elements of ASCII letters,
// digits, "_" and "-", none starting with a digit.
std::optional<QString> reverseDnsIdentifier(const QString& desktopEntryId) {
    QString id = Text::trimWhitespaceAndNewlines(desktopEntryId);
    // Only a lower-case ".desktop" suffix is chopped. "org.gnome.Terminal.desktop" becomes three
    // valid elements and is accepted, while "code_code" is one element and gives none.
    if (id.endsWith(QLatin1String(".desktop"))) {
        id.chop(8);
    }
    const QList<QStringView> elements = QStringView(id).split(u'.');
    if (elements.size() < 3) {
        return std::nullopt;
    }
    for (QStringView element : elements) {
        if (!isIdentifierElement(element)) {
            return std::nullopt;
        }
    }
    // The id keeps the case it was given, unlike the table lookup.
    return id;
}

std::optional<QString> tableName(const WindowApplicationFacts& facts) {
    // Class, then instance, then executable: the first field found in the table wins, and blank
    // fields are skipped rather than looked up.
    for (const QString* key : {&facts.wmClassClass, &facts.wmClassInstance, &facts.executableName}) {
        const QString lowered = Text::trimWhitespaceAndNewlines(*key).toLower();
        if (lowered.isEmpty()) {
            continue;
        }
        const auto found = knownApplications().constFind(lowered);
        if (found != knownApplications().constEnd()) {
            return *found;
        }
    }
    return std::nullopt;
}

} // namespace

ApplicationIdentity ApplicationIdentity::fromWindow(const WindowApplicationFacts& facts) {
    ApplicationIdentity identity;
    identity.bundleIdentifier = reverseDnsIdentifier(facts.desktopEntryId);

    if (const auto known = tableName(facts)) {
        identity.appName = *known;
        // The id survives only when the classifier infers the same agent type from id plus name as
        // from the table name alone.
        if (identity.bundleIdentifier &&
            AgentTypes::infer(identity.bundleIdentifier, identity.appName) != AgentTypes::infer(std::nullopt, *known)) {
            identity.bundleIdentifier.reset();
        }
        return identity;
    }

    // On a table miss, the desktop entry's Name comes first, though the table lookup ignores it.
    // These names are only trimmed and keep their case.
    for (const QString* name :
         {&facts.desktopEntryName, &facts.wmClassClass, &facts.wmClassInstance, &facts.executableName}) {
        const QString trimmed = Text::trimWhitespaceAndNewlines(*name);
        if (!trimmed.isEmpty()) {
            identity.appName = trimmed;
            return identity;
        }
    }
    // All four names are blank here; any bundle identifier accepted above is kept even so.
    identity.appName = QStringLiteral("Unknown");
    return identity;
}
