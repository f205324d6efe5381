#include "platform/wayland/SwayConfigBindings.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace SwayConfigBindings {

namespace {

constexpr int deepestInclude = 8;
constexpr int mostFiles = 64;

const QStringList& modifierOrder() {
    static const QStringList order{QStringLiteral("control"), QStringLiteral("lock"), QStringLiteral("mod1"),
                                   QStringLiteral("mod2"),    QStringLiteral("mod3"), QStringLiteral("mod4"),
                                   QStringLiteral("mod5"),    QStringLiteral("shift")};
    return order;
}

QString modifierName(const QString& lowered) {
    if (lowered == QLatin1String("ctrl")) {
        return QStringLiteral("control");
    }
    if (lowered == QLatin1String("alt")) {
        return QStringLiteral("mod1");
    }
    return modifierOrder().contains(lowered) ? lowered : QString();
}

// Splits a line into words, with double- or single-quoted words taken whole.
QStringList words(const QString& line) {
    QStringList result;
    QString current;
    QChar quote;
    bool inWord = false;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else {
                current.append(c);
            }
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord) {
                result.append(current);
                current.clear();
                inWord = false;
            }
        } else {
            current.append(c);
            inWord = true;
        }
    }
    if (inWord) {
        result.append(current);
    }
    return result;
}

struct Reader {
    const Sources& sources;
    QSet<QString> bound;
    // `set` variables, shared by every file as sway shares them.
    QList<std::pair<QString, QString>> variables;
    int files = 0;

    QString substituted(QString line) const {
        // Longest names first, so "$mod" does not eat the start of "$modifier".
        QList<std::pair<QString, QString>> ordered = variables;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [name, value] : ordered) {
            line.replace(name, value);
        }
        return line;
    }

    QString expanded(const QString& path) const {
        QString result = path;
        if (result == QLatin1String("~") || result.startsWith(QLatin1String("~/"))) {
            result.replace(0, 1, sources.homePath);
        }
        static const QRegularExpression variable(QStringLiteral(R"(\$\{?([A-Za-z_][A-Za-z0-9_]*)\}?)"));
        QString out;
        qsizetype last = 0;
        for (auto it = variable.globalMatch(result); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            out += QStringView(result).mid(last, match.capturedStart() - last);
            const std::optional<QString> value =
                sources.environmentVariable ? sources.environmentVariable(match.captured(1)) : std::nullopt;
            out += value.value_or(QString());
            last = match.capturedEnd();
        }
        out += QStringView(result).mid(last);
        return out;
    }

    void include(const QString& pattern, const QString& directory, int depth) {
        QString path = expanded(pattern);
        if (QDir::isRelativePath(path)) {
            path = QDir(directory).filePath(path);
        }
        const QFileInfo info(path);
        QStringList paths;
        if (info.fileName().contains(u'*') || info.fileName().contains(u'?')) {
            const QDir folder = info.dir();
            for (const QString& name : folder.entryList({info.fileName()}, QDir::Files | QDir::System, QDir::Name)) {
                paths.append(folder.filePath(name));
            }
        } else {
            paths.append(path);
        }
        for (const QString& file : paths) {
            if (files >= mostFiles || !sources.readFile) {
                return;
            }
            ++files;
            if (const std::optional<QString> text = sources.readFile(file)) {
                read(*text, QFileInfo(file).absolutePath(), depth + 1);
            }
        }
    }

    void binding(const QStringList& parts) {
        // parts: "bindsym", flags..., combination, command...
        bool release = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString& part = parts.at(i);
            if (part.startsWith(QLatin1String("--"))) {
                release = release || part == QLatin1String("--release");
                continue;
            }
            if (!release) {
                const QString combination = normalised(part);
                if (!combination.isEmpty()) {
                    bound.insert(combination);
                }
            }
            return;
        }
    }

    void read(const QString& text, const QString& directory, int depth) {
        if (depth > deepestInclude) {
            return;
        }
        // What each open block is: a mode (and whether it is the default one), a bindsym block,
        // or another kind (bar, input, output...) whose bindings are not the keyboard's.
        enum class Block { defaultMode, otherMode, bindsym, other };
        QList<Block> blocks;
        const auto inDefaultMode = [&blocks] {
            for (const Block block : blocks) {
                if (block == Block::otherMode || block == Block::other) {
                    return false;
                }
            }
            return true;
        };
        QString pending;
        for (const QString& rawLine : text.split(u'\n')) {
            QString line = rawLine.trimmed();
            if (line.endsWith(u'\\')) {
                line.chop(1);
                pending += line + QLatin1Char(' ');
                continue;
            }
            line = (pending + line).trimmed();
            pending.clear();
            if (line.isEmpty() || line.startsWith(u'#')) {
                continue;
            }
            if (line == QLatin1String("}")) {
                if (!blocks.isEmpty()) {
                    blocks.removeLast();
                }
                continue;
            }
            QStringList parts = words(line);
            if (parts.isEmpty()) {
                continue;
            }
            if (parts.first() == QLatin1String("set") && parts.size() >= 3 && parts.at(1).startsWith(u'$')) {
                const QString value = substituted(parts.mid(2).join(QLatin1Char(' ')));
                variables.removeIf([&parts](const auto& variable) { return variable.first == parts.at(1); });
                variables.append({parts.at(1), value});
                continue;
            }
            parts = words(substituted(line));
            if (parts.last() == QLatin1String("{")) {
                parts.removeLast();
                const QString kind = parts.value(0);
                if (kind == QLatin1String("mode")) {
                    QStringList rest = parts.mid(1);
                    rest.removeIf([](const QString& word) { return word.startsWith(QLatin1String("--")); });
                    blocks.append(rest.value(0) == QLatin1String("default") ? Block::defaultMode : Block::otherMode);
                } else if (kind == QLatin1String("bindsym") && parts.size() == 1) {
                    blocks.append(Block::bindsym);
                } else {
                    blocks.append(Block::other);
                }
                continue;
            }
            if (!blocks.isEmpty() && blocks.last() == Block::bindsym) {
                if (inDefaultMode()) {
                    binding(QStringList{QStringLiteral("bindsym")} + parts);
                }
                continue;
            }
            if (parts.first() == QLatin1String("bindsym") && inDefaultMode()) {
                binding(parts);
            } else if (parts.first() == QLatin1String("include") && parts.size() >= 2) {
                for (const QString& pattern : parts.mid(1)) {
                    include(pattern, directory, depth);
                }
            }
        }
    }
};

} // namespace

QString normalised(const QString& combination) {
    QStringList modifiers;
    QString key;
    for (const QString& part : combination.split(u'+')) {
        const QString lowered = part.trimmed().toLower();
        if (lowered.isEmpty()) {
            continue;
        }
        const QString modifier = modifierName(lowered);
        if (!modifier.isEmpty() && !modifiers.contains(modifier)) {
            modifiers.append(modifier);
        } else if (modifier.isEmpty()) {
            // The last word that is no modifier is the key.
            key = lowered;
        }
    }
    if (key.isEmpty()) {
        return {};
    }
    std::sort(modifiers.begin(), modifiers.end(), [](const QString& a, const QString& b) {
        return modifierOrder().indexOf(a) < modifierOrder().indexOf(b);
    });
    modifiers.append(key);
    return modifiers.join(u'+');
}

QSet<QString> boundCombinations(const QString& config, const Sources& sources) {
    Reader reader{sources, {}, {}, 0};
    reader.read(config, sources.configDirectory, 0);
    return reader.bound;
}

} // namespace SwayConfigBindings
