#include "config/SettingsIniFormat.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SettingsIniFormat {

namespace {

AppError scratchError() {
    return AppError::make(QStringLiteral("SettingsError"), QStringLiteral("orris-hollows.settings"), 1,
                          QStringLiteral("No scratch folder for the settings"));
}

AppError formatError(QSettings::Status status) {
    return AppError::make(QStringLiteral("SettingsError"), QStringLiteral("orris-hollows.settings"),
                          10 + qint64(status), QStringLiteral("Settings text could not be handled"));
}

// A folder of our own, 0700, so that nobody else can put anything at the scratch file's name.
QTemporaryDir makeScratchFolder() {
    return QTemporaryDir(QDir::tempPath() + QStringLiteral("/orris-hollows-settings-XXXXXX"));
}

Status writeScratch(const QString& path, const QByteArray& text) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return AppError::posix(errno);
    }
    const char* cursor = text.constData();
    qsizetype remaining = text.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const AppError error = AppError::posix(errno);
            ::close(fd);
            return error;
        }
        cursor += written;
        remaining -= written;
    }
    return ::close(fd) == 0 ? Status() : Status(AppError::posix(errno));
}

} // namespace

Result<QVariantMap> decode(const QByteArray& text) {
    QVariantMap values;
    if (text.isEmpty()) {
        return values;
    }
    const QTemporaryDir folder = makeScratchFolder();
    if (!folder.isValid()) {
        return scratchError();
    }
    const QString scratch = folder.filePath(QStringLiteral("settings.ini"));
    if (Status written = writeScratch(scratch, text); !written) {
        return written.error();
    }
    const QSettings settings(scratch, QSettings::IniFormat);
    // A line QSettings cannot make sense of is skipped, as it always was; only a file it could
    // not open fails.
    if (settings.status() == QSettings::AccessError) {
        return formatError(settings.status());
    }
    for (const QString& key : settings.allKeys()) {
        values.insert(key, settings.value(key));
    }
    return values;
}

Result<QByteArray> encode(const QVariantMap& values) {
    if (values.isEmpty()) {
        return QByteArray();
    }
    const QTemporaryDir folder = makeScratchFolder();
    if (!folder.isValid()) {
        return scratchError();
    }
    const QString scratch = folder.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(scratch, QSettings::IniFormat);
        for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
            settings.setValue(entry.key(), entry.value());
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return formatError(settings.status());
        }
    }
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly)) {
        return AppError::posix(ENOENT);
    }
    return file.readAll();
}

bool isOwnText(const QByteArray& text) {
    static constexpr QStringView keyPrefix = u"OrrisHollows.";
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(text);
    if (decoder.hasError()) {
        return false;
    }
    bool hasKey = false;
    bool hasComment = false;
    bool continues = false;
    for (QStringView line : QStringView(decoded).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // A line ending in an odd number of backslashes goes on in the next one.
        const auto backslashes = std::find_if(line.rbegin(), line.rend(), [](QChar c) { return c != u'\\'; });
        const bool nextContinues = (std::distance(line.rbegin(), backslashes) % 2) == 1;
        const bool continuation = std::exchange(continues, nextContinues);
        if (continuation) {
            continue;
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed == u"[General]") {
            continue;
        }
        if (trimmed.startsWith(u';')) {
            hasComment = true;
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0) {
            return false;
        }
        const QStringView key = trimmed.first(equals).trimmed();
        if (!key.startsWith(keyPrefix) || key.size() == keyPrefix.size() ||
            !std::all_of(key.begin(), key.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                       c == u'_' || c == u'-';
            })) {
            return false;
        }
        hasKey = true;
    }
    return hasKey || !hasComment;
}

} // namespace SettingsIniFormat
