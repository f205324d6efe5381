#include "model/FilePaths.h"

#include "model/TerminalContextDetector.h"

#include <QFileInfo>

namespace FilePaths {

QString expandingTilde(const QString& path, const QString& homePath, LoneTilde loneTilde) {
    if (path.startsWith(QLatin1String("~/"))) {
        return homePath + path.mid(1);
    }
    if (loneTilde == LoneTilde::home && path == QLatin1String("~")) {
        return homePath;
    }
    return path;
}

QString resolvingSymlinks(const QString& absolutePath) {
    const QString whole = QFileInfo(absolutePath).canonicalFilePath();
    if (!whole.isEmpty()) {
        return whole;
    }
    // The longest part before a "/" that exists. Whatever part of a path exists, every shorter part
    // exists too, so the search halves the path at each step: a path read from a file can have
    // millions of components, and trying them one by one would copy the path once for each.
    qsizetype found = -1;
    QString resolvedHead;
    qsizetype low = 0;
    qsizetype high = absolutePath.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const qsizetype cut = absolutePath.lastIndexOf(u'/', middle);
        if (cut < low) {
            low = middle + 1;
            continue;
        }
        const QString resolved = QFileInfo(cut == 0 ? QStringLiteral("/") : absolutePath.left(cut)).canonicalFilePath();
        if (resolved.isEmpty()) {
            high = cut;
        } else {
            found = cut;
            resolvedHead = resolved;
            low = middle + 1;
        }
    }
    if (found < 0) {
        return absolutePath;
    }
    const QString tail = absolutePath.mid(found + 1);
    return resolvedHead.endsWith(u'/') ? resolvedHead + tail : resolvedHead + u'/' + tail;
}

QString normalized(const QString& path, const QString& homePath, const QString& currentDirectory, LoneTilde loneTilde) {
    const QString expanded = expandingTilde(path, homePath, loneTilde);
    return resolvingSymlinks(TerminalContextDetector::standardizedPath(expanded, currentDirectory));
}

QString lastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    if (trimmed == QLatin1String("/")) {
        return trimmed;
    }
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString abbreviatingHome(const QString& path, const QString& home) {
    QString base = home;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (base.isEmpty() || base == QStringLiteral("/")) {
        return path;
    }
    if (path == base) {
        return QStringLiteral("~");
    }
    if (path.startsWith(base + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(base.size());
    }
    return path;
}

} // namespace FilePaths
