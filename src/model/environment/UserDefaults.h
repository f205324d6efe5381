#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Key-value settings of the user. The typed readers return nothing when the key is absent or
// holds a value of another type, so that a hand-edited or damaged settings file falls back to
// each caller's default instead of failing.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const { return value(key).isValid(); }

    // A Boolean, or one of the texts "true" and "false" (how INI files keep Booleans).
    std::optional<bool> boolValue(const QString& key) const;
    // A text; a byte array or a number is not a text.
    std::optional<QString> stringValue(const QString& key) const;
    // Raw bytes as stored with setData.
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setData(const QString& key, const QByteArray& value) { setValue(key, value); }

    // Settings kept in a file stop using it, for the rest of the process, once it is something
    // they must not read or replace: they then live in memory, and the file stays as it is.
    enum class FileRefusal {
        notRegularFile, // a pipe, a device, a socket or a folder, or a link to one
        tooLarge,
        unreadable,
        foreignFile // a link to a file that does not hold these settings
    };
    struct Refusal {
        QString file;
        FileRefusal reason = FileRefusal::notRegularFile;
    };
    virtual std::optional<Refusal> refusal() const { return std::nullopt; }
    // Called when the file is refused, on the thread that was using the settings, and at once when
    // it already is; an empty function removes the observer. Settings without a file never call it.
    virtual void setRefusalObserver(std::function<void(const Refusal&)> observer) { (void)observer; }

    // Settings kept in a file read what they can of it. When some of its values cannot be read
    // safely (nested too deeply, or damaged), those settings start from their defaults, the file
    // stays as it is, and a copy of it is kept beside it, which a later write leaves with the
    // values it dropped. The observer is given each
    // copy: at once those kept before, later ones on the thread that was using the settings. An
    // empty function removes the observer.
    virtual void setKeptCopyObserver(std::function<void(const QString& copy)> observer) { (void)observer; }
};

// Settings held in memory only; for tests and for programs that must not persist anything.
class MemoryUserDefaults final : public UserDefaults {
public:
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    bool contains(const QString& key) const override { return m_values.contains(key); }

private:
    QVariantHash m_values;
};
