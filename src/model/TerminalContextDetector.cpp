/*
 * Finds a project folder in a terminal window's title. workspacePath first tries an absolute path
 * in double quotes, then in single quotes. Failing that, it turns dashes, middle dots and tabs
 * into spaces, cuts the title at whitespace and colons, trims quotes and brackets from each part,
 * and returns the first part that cleanPathCandidate accepts. A candidate must start with "/" or
 * "~", is made absolute and normalised by standardizedPath, and is refused if it comes to the
 * root.
 */
#include "model/TerminalContextDetector.h"

#include "model/TextPrimitives.h"

#include <QDir>
#include <QRegularExpression>

namespace TerminalContextDetector {

namespace {

// Each pattern is tried on its first match only; a quoted text that is not a usable path lets the
// next pattern try.
std::optional<QString> quotedPathCandidate(const QString& title, const QString& homePath,
                                           const QString& currentDirectory) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\"(/[^\"]+)\"")),
        QRegularExpression(QStringLiteral("'(/[^']+)'")),
    };
    for (const QRegularExpression& pattern : patterns) {
        if (!pattern.isValid()) {
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(title);
        if (match.hasMatch() && match.lastCapturedIndex() >= 1) {
            if (auto path = cleanPathCandidate(match.captured(1), homePath, currentDirectory)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

bool isTrimmedFromPart(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u'"':
    case u'\'':
    case u'[':
    case u']':
    case u'(':
    case u')':
        return true;
    default:
        return false;
    }
}

// Trims from both ends only, so "[~/proj]" gives "~/proj" while a bracket inside a path stays.
QString trimPart(const QString& part) {
    qsizetype start = 0;
    qsizetype end = part.size();
    while (start < end && isTrimmedFromPart(part.at(start))) {
        ++start;
    }
    while (end > start && isTrimmedFromPart(part.at(end - 1))) {
        --end;
    }
    return part.mid(start, end - start);
}

} // namespace

const QStringList& supportedAppNames() {
    static const QStringList names = {QStringLiteral("terminal"), QStringLiteral("iterm"), QStringLiteral("iterm2"),
                                      QStringLiteral("warp"), QStringLiteral("ghostty")};
    return names;
}

// A substring test on the lowered name: any app name containing a listed word, in any case,
// counts.
bool isTerminalApp(const QString& appName) {
    const QString lowered = appName.toLower();
    for (const QString& name : supportedAppNames()) {
        if (lowered.contains(name)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> workspacePath(const QString& windowTitle, const QString& homePath,
                                     const QString& currentDirectory) {
    if (auto quoted = quotedPathCandidate(windowTitle, homePath, currentDirectory)) {
        return quoted;
    }
    QString title = windowTitle;
    for (QChar& c : title) {
        if (c == QChar(0x2014) || c == QChar(0x2013) || c == QChar(0x00B7) || c == u'\t') {
            c = u' ';
        }
    }
    // Every separator is a BMP character, so UTF-16 units can be tested one by one.
    qsizetype pieceStart = 0;
    // Runs one step past the end so that the last piece is closed too. For example,
    // "user@host:~/proj" splits at the colon into "user@host", which is refused, and "~/proj".
    for (qsizetype i = 0; i <= title.size(); ++i) {
        if (i < title.size() && !Text::isWhitespaceOrNewline(title.at(i).unicode())) {
            continue;
        }
        const QString piece = title.mid(pieceStart, i - pieceStart);
        pieceStart = i + 1;
        for (const QString& rawPart : piece.split(u':')) {
            const QString part = trimPart(rawPart);
            if (part.isEmpty()) {
                continue;
            }
            if (auto path = cleanPathCandidate(part, homePath, currentDirectory)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> cleanPathCandidate(const QString& candidate, const QString& homePath,
                                          const QString& currentDirectory) {
    // Only "~/" is expanded, so "~x" stays relative and ends up under currentDirectory.
    if (!candidate.startsWith(u'/') && !candidate.startsWith(u'~')) {
        return std::nullopt;
    }
    QString path = candidate;
    while (path.endsWith(u',') || path.endsWith(u';')) {
        path.chop(1);
    }
    if (path.startsWith(QLatin1String("~/"))) {
        path = homePath + path.mid(1);
    }
    // Refuses a bare "/" or "~".
    if (Text::graphemeCount(path) < 2) {
        return std::nullopt;
    }
    const QString standardized = standardizedPath(path, currentDirectory);
    // "//", "/.." and the like name the root as surely as "/" does, which is never a project.
    if (standardized == QLatin1String("/")) {
        return std::nullopt;
    }
    return standardized;
}

// Relative paths are placed under currentDirectory before cleanPath folds ".", ".." and repeated
// slashes.
QString standardizedPath(const QString& path, const QString& currentDirectory) {
    QString absolute = path.startsWith(u'/') ? path : currentDirectory + u'/' + path;
    const QString cleaned = QDir::cleanPath(absolute);
    // cleanPath keeps ".." above the root; a file path cannot go higher than "/". Counted first and
    // cut once: a title or a file can hold any number of them.
    qsizetype start = 0;
    // Each leading "/.." segment is skipped, but only when a slash or the end follows, so "/..a"
    // stays. "/../../a" gives "/a", and "/.." alone gives "/".
    while (QStringView(cleaned).sliced(start).startsWith(u"/..") &&
           (cleaned.size() == start + 3 || cleaned.at(start + 3) == u'/')) {
        start += 3;
    }
    if (start == 0) {
        return cleaned;
    }
    return start == cleaned.size() ? QStringLiteral("/") : cleaned.sliced(start);
}

} // namespace TerminalContextDetector
