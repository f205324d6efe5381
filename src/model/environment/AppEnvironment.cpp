/*
 * Builds the real environment and the paths under the home folder: data files live in a hidden
 * folder of homePath, and the settings file lives in the XDG config folder.
 */
#include "model/environment/AppEnvironment.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

QString AppEnvironment::dataDirectory() const {
    return QDir(homePath).filePath(QStringLiteral(".orris-hollows"));
}

QString AppEnvironment::dataFile(const QString& relativePath) const {
    return QDir(dataDirectory()).filePath(relativePath);
}

QString AppEnvironment::systemSettingsFile() {
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configDir).filePath(QStringLiteral("orris-hollows/settings.ini"));
}

// Each call makes a fresh system clock and timer scheduler; writeFaults stays default-constructed.
AppEnvironment AppEnvironment::system(std::shared_ptr<UserDefaults> defaults) {
    AppEnvironment environment;
    environment.homePath = QDir::homePath();
    environment.defaults = std::move(defaults);
    environment.preferredLanguages = &AppEnvironment::systemPreferredLanguages;
    environment.environmentVariable = &AppEnvironment::systemEnvironmentVariable;
    environment.clock = std::make_shared<SystemClock>();
    environment.scheduler = std::make_shared<TimerScheduler>();
    return environment;
}

QStringList AppEnvironment::systemPreferredLanguages() {
    return QLocale::system().uiLanguages();
}

// Tells an unset variable apart from one set to an empty string: only the unset one gives no
// value. The name is passed in the local 8-bit encoding.
std::optional<QString> AppEnvironment::systemEnvironmentVariable(const QString& name) {
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(key.constData());
}
