/*
 * Turns the QVariant that a subclass's value() returns into a typed optional. Each reader keeps
 * the value only when its stored type matches. An absent key (an invalid variant) or any other
 * type gives nullopt.
 */
#include "model/environment/UserDefaults.h"

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    const QVariant stored = value(key);
    if (!stored.isValid()) {
        return std::nullopt;
    }
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        // The match is exact and case-sensitive, so "True", "1" or " true" give nullopt.
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString) {
        return stored.toString();
    }
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QByteArray) {
        return stored.toByteArray();
    }
    return std::nullopt;
}
