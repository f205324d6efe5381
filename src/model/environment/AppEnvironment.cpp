#include "model/environment/AppEnvironment.h"

#include "model/AppLog.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

QString AppEnvironment::dataDirectory() const {
    return QDir(homePath).filePath(QStringLiteral(".orris-hollows"));
}

QString AppEnvironment::dataFile(const QString& relativePath) const {
    return QDir(dataDirectory()).filePath(relativePath);
}

AppEnvironment AppEnvironment::system() {
    AppEnvironment environment;
    environment.homePath = QDir::homePath();
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString settingsFile = QDir(configDir).filePath(QStringLiteral("orris-hollows/settings.ini"));
    if (SettingsUserDefaults::isUsableFile(settingsFile)) {
        environment.defaults = std::make_shared<SettingsUserDefaults>(settingsFile);
    } else {
        qCCritical(lcPersistence).noquote()
            << "Refuse settings file: not a regular file file=" + AppLog::fileContext(settingsFile);
        environment.defaults = std::make_shared<MemoryUserDefaults>();
        environment.refusedSettingsFile = settingsFile;
    }
    environment.preferredLanguages = &AppEnvironment::systemPreferredLanguages;
    environment.environmentVariable = &AppEnvironment::systemEnvironmentVariable;
    environment.clock = std::make_shared<SystemClock>();
    environment.scheduler = std::make_shared<TimerScheduler>();
    return environment;
}

QStringList AppEnvironment::systemPreferredLanguages() {
    return QLocale::system().uiLanguages();
}

std::optional<QString> AppEnvironment::systemEnvironmentVariable(const QString& name) {
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(key.constData());
}
