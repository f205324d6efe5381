// The settings file is text anyone can edit, read at every start. Decodes any bytes the way the
// app does: it must neither crash nor recurse deeper than its bound, and when it reads every key,
// QSettings, reading the same text from a file, is the yardstick: the same keys, each with the
// same value of the same type. A text with a key left unread is not given to QSettings, which
// runs out of stack or memory on some of those.
#include "config/SettingsIniFormat.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& key, const QVariant& decoded, const QVariant& reference) {
    QString text;
    QDebug(&text) << "key" << key << "decoded" << decoded << "QSettings" << reference;
    std::fprintf(stderr, "settings decoder check failed: %s\n%s\n", what, qPrintable(text));
    std::abort();
}

// How deep the value nests: a list or map is one level more than its deepest item.
int depthOf(const QVariant& value, int depth = 1) {
    if (depth > SettingsIniFormat::maximumValueDepth) {
        return depth;
    }
    int deepest = depth;
    const int id = value.metaType().id();
    if (id == QMetaType::QVariant) {
        deepest = depthOf(*static_cast<const QVariant*>(value.constData()), depth + 1);
    } else if (id == QMetaType::QVariantList) {
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData())) {
            deepest = std::max(deepest, depthOf(item, depth + 1));
        }
    } else if (id == QMetaType::QVariantMap) {
        for (const QVariant& item : *static_cast<const QVariantMap*>(value.constData())) {
            deepest = std::max(deepest, depthOf(item, depth + 1));
        }
    } else if (id == QMetaType::QVariantHash) {
        for (const QVariant& item : *static_cast<const QVariantHash*>(value.constData())) {
            deepest = std::max(deepest, depthOf(item, depth + 1));
        }
    } else if (id == QMetaType::QVariantPair) {
        const auto& pair = *static_cast<const QVariantPair*>(value.constData());
        deepest = std::max(depthOf(pair.first, depth + 1), depthOf(pair.second, depth + 1));
    }
    return deepest;
}

// Whether two values are the same, of the same type, inside lists and maps too; a number that
// is not one equals another such.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType()) {
        return false;
    }
    switch (a.metaType().id()) {
    case QMetaType::QVariant:
        return sameValue(*static_cast<const QVariant*>(a.constData()), *static_cast<const QVariant*>(b.constData()));
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameValue);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        return x.keys() == y.keys() && std::equal(x.begin(), x.end(), y.begin(), sameValue);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash x = a.toHash();
        const QVariantHash y = b.toHash();
        if (x.size() != y.size()) {
            return false;
        }
        for (auto item = x.cbegin(); item != x.cend(); ++item) {
            const auto found = y.constFind(item.key());
            if (found == y.cend() || !sameValue(item.value(), found.value())) {
                return false;
            }
        }
        return true;
    }
    case QMetaType::QVariantPair: {
        const auto& x = *static_cast<const QVariantPair*>(a.constData());
        const auto& y = *static_cast<const QVariantPair*>(b.constData());
        return sameValue(x.first, y.first) && sameValue(x.second, y.second);
    }
    case QMetaType::Double:
        return a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    case QMetaType::Float:
        return a.toFloat() == b.toFloat() || (std::isnan(a.toFloat()) && std::isnan(b.toFloat()));
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt warns of every unknown type a serialised value names: thousands a second.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const SettingsIniFormat::Decoded decoded = SettingsIniFormat::decode(text);
    for (auto value = decoded.values.cbegin(); value != decoded.values.cend(); ++value) {
        if (depthOf(value.value()) > SettingsIniFormat::maximumValueDepth) {
            fail("a value deeper than the bound", value.key(), value.value(), QVariant());
        }
    }
    // Qt 6.4 keeps the blanks after a BOM in the first key, where later versions, and the
    // decoder, pass over them.
    if (!decoded.unreadKeys.isEmpty() || text.startsWith("\xEF\xBB\xBF")) {
        return 0;
    }

    static QTemporaryDir folder;
    static qint64 run = 0;
    // One name for every run, as a name for each would fill QSettings' cache run after run (and
    // make every run a leak check). QSettings reads the file again when its size or modification
    // time changed: each run gets a time of its own.
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
            !file.flush() ||
            !file.setFileTime(QDateTime::fromSecsSinceEpoch(++run, QTimeZone::utc()),
                              QFileDevice::FileModificationTime)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            std::abort();
        }
    }
    QVariantMap expected;
    {
        const QSettings reference(path, QSettings::IniFormat);
        for (const QString& key : reference.allKeys()) {
            expected.insert(key, reference.value(key));
        }
    }
    if (decoded.values.keys() != expected.keys()) {
        fail("other keys", QString::number(decoded.values.size()), decoded.values.keys(), expected.keys());
    }
    for (auto value = expected.cbegin(); value != expected.cend(); ++value) {
        if (!sameValue(decoded.values.value(value.key()), value.value())) {
            fail("another value", value.key(), decoded.values.value(value.key()), value.value());
        }
    }
    return 0;
}
