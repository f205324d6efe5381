/*
 * Gives the stored shortcut types their behaviour: reading them from key events, storage strings
 * and JSON, naming them for display, and turning hot-key registration states into localized
 * messages. Events and storage strings are accepted only with a primary modifier (control, option
 * or command) and are cut to the kept modifier bits, so caps lock is not stored. The JSON readers
 * share jsonObject and unsignedInteger, which refuse anything that is not a whole number in range.
 * HotKeyStatus pairs a message for each kind with an equality that looks only at the fields that
 * kind uses.
 */
#include "model/KeyboardShortcutModels.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// A JSON number that is a whole number within [0, max]; JSON has no integer type.
std::optional<quint64> unsignedInteger(const QJsonValue& value, quint64 max) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // For a quint32 max this range test is exact, but double(max) of the quint64 max rounds up to
    // exactly 2^64, so that value slips through here and needs the separate test below.
    if (!std::isfinite(number) || number < 0 || std::floor(number) != number || number > double(max)) {
        return std::nullopt;
    }
    // 2^64 is representable as a double but not as a quint64.
    if (number >= 18446744073709551616.0) {
        return std::nullopt;
    }
    return quint64(number);
}

std::optional<QJsonObject> jsonObject(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Malformed JSON and any top-level value other than an object, such as an array, both yield
    // none.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

const QList<PromptKeyboardShortcut>& PromptKeyboardShortcut::replacedDefaultTogglePanels() {
    // Built once on first call; every call returns the same list.
    static const QList<PromptKeyboardShortcut> replaced = {
        {KeyCodes::space, ModifierFlags::option},
        {KeyCodes::space, ModifierFlags::control | ModifierFlags::option},
    };
    return replaced;
}

QString PromptKeyboardShortcut::displayString() const {
    return KeyTable::modifierPrefix(modifiersRawValue) + keyName(keyCode);
}

QString PromptKeyboardShortcut::keyName(quint32 keyCode) {
    static const QHash<quint32, QString> fixedNames = {
        {36, QStringLiteral("Return")},    {48, QStringLiteral("Tab")},    {49, QStringLiteral("Space")},
        {51, QStringLiteral("Backspace")}, {53, QStringLiteral("Esc")},    {71, QStringLiteral("Clear")},
        {76, QStringLiteral("Enter")},     {96, QStringLiteral("F5")},     {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},        {99, QStringLiteral("F3")},     {100, QStringLiteral("F8")},
        {101, QStringLiteral("F9")},       {103, QStringLiteral("F11")},   {109, QStringLiteral("F10")},
        {111, QStringLiteral("F12")},      {115, QStringLiteral("Home")},  {119, QStringLiteral("End")},
        {120, QStringLiteral("F2")},       {121, QStringLiteral("PgDn")},  {122, QStringLiteral("F1")},
        {123, QStringLiteral("Left")},     {124, QStringLiteral("Right")}, {125, QStringLiteral("Down")},
        {126, QStringLiteral("Up")},
    };
    static const QHash<quint32, QString> printable = {
        {0, "A"},   {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},  {7, "X"},  {8, "C"},  {9, "V"},
        {11, "B"},  {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {18, "1"}, {19, "2"}, {20, "3"},
        {21, "4"},  {22, "6"}, {23, "5"}, {24, "="}, {25, "9"}, {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"},
        {31, "O"},  {32, "U"}, {33, "["}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {39, "'"}, {40, "K"}, {41, ";"},
        {42, "\\"}, {43, ","}, {44, "/"}, {45, "N"}, {46, "M"}, {47, "."}, {50, "`"},
    };
    // Fixed names win over the printable table; a code in neither comes out as, for example, "Key
    // 200" for 200.
    if (const auto fixed = fixedNames.constFind(keyCode); fixed != fixedNames.constEnd()) {
        return *fixed;
    }
    if (const auto key = printable.constFind(keyCode); key != printable.constEnd()) {
        return *key;
    }
    return QStringLiteral("Key %1").arg(keyCode);
}

quint32 PromptKeyboardShortcut::carbonModifierFlags() const {
    // Each flag is tested on its own, so caps lock and any other stored bit have no counterpart
    // here and are dropped.
    quint32 flags = 0;
    if (modifiersRawValue & ModifierFlags::command) {
        flags |= 0x100;
    }
    if (modifiersRawValue & ModifierFlags::shift) {
        flags |= 0x200;
    }
    if (modifiersRawValue & ModifierFlags::option) {
        flags |= 0x800;
    }
    if (modifiersRawValue & ModifierFlags::control) {
        flags |= 0x1000;
    }
    return flags;
}

std::optional<PromptKeyboardShortcut> PromptKeyboardShortcut::fromEvent(const KeyEventInfo& event) {
    // Escape and the modifier keys themselves (codes 53 to 63) cannot be a shortcut's key, so a
    // press of Shift on its own is refused.
    if (event.keyCode >= KeyCodes::escape && event.keyCode <= KeyCodes::function) {
        return std::nullopt;
    }
    // At least one of control, option or command must be held. The kept bits drop caps lock:
    // Shift+Control with caps lock on, 0x70000, is stored as 0x60000.
    if ((event.modifierFlags & ModifierFlags::primarySet) == 0) {
        return std::nullopt;
    }
    return PromptKeyboardShortcut{event.keyCode, event.modifierFlags & ModifierFlags::keptBits};
}

std::optional<PromptKeyboardShortcut> PromptKeyboardShortcut::fromStorageString(const QString& text) {
    // "35:262144" gives key 35 with modifiers 0x40000 (control). Empty pieces are skipped, so
    // exactly two non-empty pieces must remain: "35" or "1:2:3" is refused.
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    // Only ASCII digits pass, so signs, spaces and hexadecimal are refused before the numeric
    // conversion.
    const auto isDecimal = [](const QString& piece) {
        return !piece.isEmpty() && std::all_of(piece.begin(), piece.end(),
                                               [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    if (!isDecimal(pieces[0]) || !isDecimal(pieces[1])) {
        return std::nullopt;
    }
    bool keyOk = false;
    bool modifiersOk = false;
    const uint keyCode = pieces[0].toUInt(&keyOk);
    const qulonglong modifiers = pieces[1].toULongLong(&modifiersOk);
    // The conversions still fail on overflow, for example a key code above 4294967295.
    if (!keyOk || !modifiersOk) {
        return std::nullopt;
    }
    // As in fromEvent, a primary modifier is required and the bits outside keptBits are dropped;
    // the key-code range check of fromEvent is not applied here.
    if ((modifiers & ModifierFlags::primarySet) == 0) {
        return std::nullopt;
    }
    return PromptKeyboardShortcut{keyCode, modifiers & ModifierFlags::keptBits};
}

QString PromptKeyboardShortcut::storageString() const {
    // For a shortcut made by fromEvent or fromStorageString, fromStorageString reads this string
    // back to an equal shortcut.
    return QString::number(keyCode) + QLatin1Char(':') + QString::number(modifiersRawValue);
}

QByteArray PromptKeyboardShortcut::toJson() const {
    QJsonObject object;
    // Numbers are written as doubles because JSON has one number type; values below 2^53, which
    // include every modifier flag, convert exactly.
    object.insert(QStringLiteral("keyCode"), double(keyCode));
    object.insert(QStringLiteral("modifiersRawValue"), double(modifiersRawValue));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PromptKeyboardShortcut> PromptKeyboardShortcut::fromJson(const QByteArray& data) {
    const auto object = jsonObject(data);
    if (!object) {
        return std::nullopt;
    }
    // Unlike fromStorageString, no primary-modifier check or masking is applied: the stored values
    // come back as they are.
    const auto keyCode = unsignedInteger(object->value(QLatin1String("keyCode")), std::numeric_limits<quint32>::max());
    const auto modifiers =
        unsignedInteger(object->value(QLatin1String("modifiersRawValue")), std::numeric_limits<quint64>::max());
    if (!keyCode || !modifiers) {
        return std::nullopt;
    }
    return PromptKeyboardShortcut{quint32(*keyCode), *modifiers};
}

std::optional<int> PromptTileShortcut::numberIndex(const KeyEventInfo& event) {
    const QString& characters = event.charactersIgnoringModifiers;
    // Exactly one character: "5" gives index 4, while "10" or an empty string gives none.
    if (characters.size() != 1) {
        return std::nullopt;
    }
    const QChar c = characters.at(0);
    if (c < QLatin1Char('1') || c > QLatin1Char('9')) {
        return std::nullopt;
    }
    return c.unicode() - '1';
}

std::optional<PromptTileShortcut> PromptTileShortcut::fromEvent(const KeyEventInfo& event) {
    if (!numberIndex(event)) {
        return std::nullopt;
    }
    // Only shift, control, option and command count for tiles; caps lock and other bits are
    // dropped before the primary-modifier test.
    const quint64 modifiers = event.modifierFlags & ModifierFlags::tileSet;
    if ((modifiers & ModifierFlags::primarySet) == 0) {
        return std::nullopt;
    }
    return PromptTileShortcut{modifiers};
}

std::optional<int> PromptTileShortcut::tileIndex(const KeyEventInfo& event) const {
    // The tile bits must match exactly: with command stored, Command+3 gives index 2,
    // Command+Shift+3 gives none, and caps lock makes no difference.
    if ((event.modifierFlags & ModifierFlags::tileSet) != (modifiersRawValue & ModifierFlags::tileSet)) {
        return std::nullopt;
    }
    return numberIndex(event);
}

QString PromptTileShortcut::modifierDisplay() const {
    return KeyTable::modifierPrefix(modifiersRawValue);
}

QString PromptTileShortcut::badgeText(int number) const {
    return modifierDisplay() + QString::number(number);
}

QString PromptTileShortcut::displayString() const {
    return modifierDisplay() + QStringLiteral("1..9");
}

QByteArray PromptTileShortcut::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("modifiersRawValue"), double(modifiersRawValue));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PromptTileShortcut> PromptTileShortcut::fromJson(const QByteArray& data) {
    const auto object = jsonObject(data);
    if (!object) {
        return std::nullopt;
    }
    const auto modifiers =
        unsignedInteger(object->value(QLatin1String("modifiersRawValue")), std::numeric_limits<quint64>::max());
    if (!modifiers) {
        return std::nullopt;
    }
    return PromptTileShortcut{*modifiers};
}

QString HotKeyStatus::message(AppLanguage language) const {
    switch (kind) {
    case Kind::registering:
        return L10n::string(L10N("shortcut.registering"), language, shortcut.displayString());
    case Kind::registered:
        // A key heard only while an X11 window has the keys gets its own wording, so the user
        // knows native windows will not trigger it.
        if (reach == HotKeyReach::x11WindowsOnly) {
            return L10n::string(L10N("shortcut.registered.x11.only"), language, shortcut.displayString());
        }
        return L10n::string(L10N("shortcut.registered"), language, shortcut.displayString());
    case Kind::failed: {
        // previousActive chooses between the wording that mentions a hot key still active and the
        // one for when none is.
        QString message =
            previousActive ? L10n::string(L10N("shortcut.register.failed"), language, shortcut.displayString(), status)
                           : L10n::string(L10N("shortcut.register.failed.none.active"), language,
                                          shortcut.displayString(), status);
        // The number alone does not tell the user whether to pick another key or another way.
        if (status == HotKeyStatusCodes::taken) {
            message += QLatin1Char(' ') + L10n::string(L10N("shortcut.reason.taken"), language);
        } else if (status == HotKeyStatusCodes::unavailable) {
            message += QLatin1Char(' ') + L10n::string(L10N("shortcut.reason.unavailable"), language);
        } else if (status == HotKeyStatusCodes::noAnswer) {
            message += QLatin1Char(' ') + L10n::string(L10N("shortcut.reason.no.answer"), language);
        }
        return message;
    }
    case Kind::restoreFailed:
        // Both the failed registration's status and the restore attempt's status go into the
        // message.
        return L10n::string(L10N("shortcut.restore.failed"), language, status, restoreStatus);
    case Kind::idle:
        return {};
    case Kind::invalid:
        return L10n::string(L10N("shortcut.error.needs.modifier"), language);
    }
    // Reached only for a Kind value outside the enumerators.
    return {};
}

bool HotKeyStatus::operator==(const HotKeyStatus& other) const {
    if (kind != other.kind) {
        return false;
    }
    // Fields that the kind does not use are ignored: two idle statuses are equal whatever their
    // codes, and two registering ones can differ only by shortcut.
    switch (kind) {
    case Kind::registering:
        return shortcut == other.shortcut;
    case Kind::registered:
        return shortcut == other.shortcut && reach == other.reach;
    case Kind::failed:
        return shortcut == other.shortcut && status == other.status && previousActive == other.previousActive;
    case Kind::restoreFailed:
        return status == other.status && restoreStatus == other.restoreStatus;
    case Kind::idle:
    case Kind::invalid:
        return true;
    }
    return false;
}
