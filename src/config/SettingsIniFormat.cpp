#include "config/SettingsIniFormat.h"

#include <QByteArrayList>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include <cerrno>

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

// The INI text, read in memory the way QSettings reads an INI file.

// Blanks before and after a value and around list items.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// What a line may start with before its first character counts.
bool isLeadingSpace(char c) {
    return isBlank(c) || c == '\n' || c == '\r';
}

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// "\r\n" and "\n\r" are one line end.
bool isLineEndPair(char first, char second) {
    return isLineEnd(first) && isLineEnd(second) && first != second;
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isAsciiSpace(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && isAsciiSpace(text.back())) {
        text = text.chopped(1);
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// One line of the text: a section header, "key=value", or anything else (skipped). A line runs
// from its first character that is not a blank or a line end to the first line end or ';' that
// is neither between double quotes nor after a backslash; what follows such a ';' is a comment,
// as is a line that starts with ';' (to its line end, whatever it holds). A backslash takes the
// next character, both halves of a "\r\n" or "\n\r" after it, into the line, so a value goes on
// in the next line after a backslash at its end.
struct IniLine {
    qsizetype start = 0; // in the text
    QByteArrayView text;
    qsizetype equals = -1; // the first '=' in `text` outside quotes and not after a backslash
};

class IniLines {
public:
    IniLines(QByteArrayView data, qsizetype from) : m_data(data), m_position(from) {}

    bool next(IniLine& line) {
        const qsizetype size = m_data.size();
        qsizetype start = m_position;
        for (;;) {
            while (start < size && isLeadingSpace(m_data[start])) {
                ++start;
            }
            if (start == size || m_data[start] != ';') {
                break;
            }
            while (start < size && !isLineEnd(m_data[start])) {
                ++start;
            }
        }
        line.equals = -1;
        bool quoted = false;
        qsizetype end = start;
        while (end < size) {
            const char c = m_data[end];
            if (c == '\\') {
                ++end;
                if (end < size) {
                    const char escaped = m_data[end++];
                    if (end < size && isLineEndPair(escaped, m_data[end])) {
                        ++end;
                    }
                }
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (isLineEnd(c) || c == ';')) {
                break;
            } else if (!quoted && c == '=' && line.equals < 0) {
                line.equals = end - start;
            }
            ++end;
        }
        m_position = end;
        line.start = start;
        line.text = m_data.sliced(start, end - start);
        return !line.text.isEmpty();
    }

private:
    QByteArrayView m_data;
    qsizetype m_position;
};

// A key or section name as written: UTF-8, where '\' stands for '/', "%XX" (two hex digits) and
// "%UXXXX" (four) for the character of that code, and any other '%' for itself.
QString unescapedKey(QByteArrayView written) {
    const QString text = QString::fromUtf8(written);
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c == u'%' && i + 1 < text.size()) {
            const bool wide = text.at(i + 1) == u'U';
            const qsizetype digitsStart = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            if (digitsStart + digits <= text.size()) {
                bool ok = false;
                const ushort code = QStringView(text).sliced(digitsStart, digits).toUShort(&ok, 16);
                if (ok) {
                    key += QChar(code);
                    i = digitsStart + digits;
                    continue;
                }
            }
        }
        key += c;
        ++i;
    }
    return key;
}

// The prefix of the keys under a section header line: none for "[General]" (in any case), and
// "name/" for any other, "[%General]" giving "General/" (in the case written). What follows the
// ']' is ignored; a header without one runs to the end of its line.
QString sectionPrefix(QByteArrayView header) {
    QByteArrayView name = header.sliced(1);
    if (const auto close = std::find(name.begin(), name.end(), ']'); close != name.end()) {
        name = name.first(close - name.begin());
    }
    name = trimmed(name);
    const QLatin1String latin1(name.data(), name.size());
    if (latin1.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
        return QString();
    }
    if (latin1.compare(QLatin1String("%general"), Qt::CaseInsensitive) == 0) {
        return QString(latin1.sliced(1)) + u'/';
    }
    return unescapedKey(name) + u'/';
}

// The text of a value as written, unescaped. Blanks before the value, before each list item and
// after a closing quote are skipped, and blanks at the end of an unquoted item are dropped, but
// never those before the last escape or quote. Between double quotes, ',', ';' and line ends are
// text. A ',' outside quotes makes the value a list. Backslash escapes: \a \b \f \n \r \t \v \"
// \? \' \\, \x with hex digits and \ with octal digits (as many as follow, the code kept to 16
// bits), a line end (a continuation); any other escaped character is dropped, and so is \x
// without a hex digit. A value that ends in a backslash or in "\x", or whose last escape runs to
// its end, keeps its trailing blanks. UTF-8 is decoded across the whole value, escapes, quotes
// and commas included: a sequence cut by them goes on after them, and one left incomplete at the
// end is dropped; an invalid one gives U+FFFD.
struct UnescapedValue {
    QString text;
    QStringList list;
    bool isList = false;
};

UnescapedValue unescapedValue(QByteArrayView written) {
    UnescapedValue value;
    QString& text = value.text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const qsizetype size = written.size();
    qsizetype i = 0;
    qsizetype keepUpTo = 0; // trailing blanks at or after this point may be dropped
    bool quoted = false;    // the current item has had a quote
    bool inQuotes = false;
    bool dropTrailingBlanks = true;
    const auto skipBlanks = [&] {
        while (i < size && isBlank(written[i])) {
            ++i;
        }
        keepUpTo = text.size();
    };
    const auto dropBlanks = [&] {
        qsizetype end = text.size();
        while (end > keepUpTo && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t')) {
            --end;
        }
        text.truncate(end);
    };
    // Adds the character of a numeric escape whose digits so far give `code`, reading the digits
    // that follow; false when they run to the end of the value.
    const auto numericEscape = [&](char16_t code, int base) {
        for (; i < size; ++i) {
            const int digit = base == 16 ? hexDigit(written[i]) : (isOctalDigit(written[i]) ? written[i] - '0' : -1);
            if (digit < 0) {
                text += QChar(code);
                return true;
            }
            code = char16_t(code * base + digit);
        }
        text += QChar(code);
        return false;
    };

    skipBlanks();
    while (i < size) {
        const char c = written[i];
        if (c == '\\') {
            ++i;
            if (i == size) {
                dropTrailingBlanks = false;
                break;
            }
            const char escaped = written[i++];
            static constexpr std::pair<char, char16_t> simple[] = {
                {'a', u'\a'}, {'b', u'\b'}, {'f', u'\f'}, {'n', u'\n'},  {'r', u'\r'}, {'t', u'\t'},
                {'v', u'\v'}, {'"', u'"'},  {'?', u'?'},  {'\'', u'\''}, {'\\', u'\\'}};
            const auto* found = std::find_if(std::begin(simple), std::end(simple),
                                             [escaped](const auto& entry) { return entry.first == escaped; });
            if (found != std::end(simple)) {
                text += QChar(found->second);
            } else if (escaped == 'x') {
                if (i == size) {
                    dropTrailingBlanks = false;
                    break;
                }
                if (hexDigit(written[i]) >= 0 && !numericEscape(0, 16)) {
                    dropTrailingBlanks = false;
                    break;
                }
            } else if (isOctalDigit(escaped)) {
                if (!numericEscape(char16_t(escaped - '0'), 8)) {
                    dropTrailingBlanks = false;
                    break;
                }
            } else if (isLineEnd(escaped) && i < size && isLineEndPair(escaped, written[i])) {
                ++i;
            }
            keepUpTo = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted) {
                dropBlanks();
            }
            value.isList = true;
            value.list.append(std::exchange(text, QString()));
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            // A run of plain text (a quoted ',' starts one).
            qsizetype end = i + 1;
            while (end < size && written[end] != '\\' && written[end] != '"' && written[end] != ',') {
                ++end;
            }
            const QString run = utf8(written.sliced(i, end - i));
            text += run;
            i = end;
        }
    }
    if (dropTrailingBlanks && !quoted) {
        dropBlanks();
    }
    if (value.isList) {
        value.list.append(std::exchange(text, QString()));
    }
    return value;
}

// The arguments of "@Rect(...)", "@Size(...)" and "@Point(...)" after the '(' at `open`, split at
// every space; a ')' before the last one adds the argument so far, which then goes on.
QStringList typeArguments(QStringView text, qsizetype open) {
    QStringList arguments;
    QString argument;
    for (const QChar c : text.sliced(open + 1)) {
        if (c == u')') {
            arguments.append(argument);
        } else if (c == u' ') {
            arguments.append(std::exchange(argument, QString()));
        } else {
            argument += c;
        }
    }
    return arguments;
}

// Reads one serialised QVariant as QVariant::load() reads it, step for step, status for status,
// but builds the values that hold values (a QVariant, QVariantList, QVariantMap, QVariantHash,
// QVariantPair) itself, no deeper than maximumValueDepth, and the lists of texts and of bytes
// without making room for more items than the bytes left could hold. A value of a plain type
// (isPlainValue) is read by Qt from where it starts; any other is not read.
class BoundedVariantReader {
public:
    explicit BoundedVariantReader(QDataStream& stream) : m_stream(stream) {}

    // None when the value is not read (see Decoded::unreadKeys).
    std::optional<QVariant> read() {
        QVariant value = variant(1);
        return m_refused ? std::nullopt : std::optional<QVariant>(std::move(value));
    }

private:
    // The type a stream of an earlier version means by its number, as QVariant::load() maps it.
    quint32 currentTypeId(quint32 typeId) const {
        constexpr quint32 qt5UserType = 1024;
        constexpr quint32 qt5FirstGuiType = 64;
        constexpr quint32 qt5LastGuiType = 87;
        constexpr quint32 qt5SizePolicy = 121;
        constexpr quint32 qt5RegExp = 27;
        const int version = m_stream.version();
        if (version < QDataStream::Qt_5_0) {
            if (typeId == 127) {
                typeId = qt5UserType;
            } else if (typeId >= 128 && typeId != qt5UserType) {
                typeId -= 97;
            } else if (typeId == 75) {
                typeId = qt5SizePolicy;
            } else if (typeId > 75 && typeId <= 86) {
                typeId -= 1;
            }
        }
        if (version < QDataStream::Qt_6_0) {
            if (typeId == qt5UserType) {
                typeId = QMetaType::User;
            } else if (typeId >= qt5FirstGuiType && typeId <= qt5LastGuiType) {
                typeId += QMetaType::FirstGuiType - qt5FirstGuiType;
            } else if (typeId == qt5SizePolicy) {
                typeId = QMetaType::QSizePolicy;
            } else if (typeId == qt5RegExp) {
                typeId = quint32(QMetaType::fromName("QRegExp").id());
            }
        }
        return typeId;
    }

    QVariant variant(int depth) {
        if (depth > maximumValueDepth) {
            m_refused = true;
        }
        if (m_refused) {
            return {};
        }
        QIODevice* device = m_stream.device();
        const qint64 start = device->pos();
        quint32 typeId = 0;
        m_stream >> typeId;
        typeId = currentTypeId(typeId);
        if (m_stream.version() >= QDataStream::Qt_4_2) {
            // Kept by Qt for the values it reads below; nothing here asks a list or map whether it is null.
            qint8 isNull = 0;
            m_stream >> isNull;
        }
        QMetaType type;
        if (typeId == QMetaType::User) {
            QByteArray name;
            m_stream >> name;
            type = QMetaType::fromName(name);
            if (!type.isValid()) {
                m_stream.setStatus(QDataStream::ReadCorruptData);
                return {};
            }
        } else {
            type = QMetaType(int(typeId));
        }
        if (!type.isValid()) {
            if (m_stream.version() < QDataStream::Qt_5_0) {
                QString skipped;
                m_stream >> skipped;
            }
            return {};
        }
        switch (type.id()) {
        case QMetaType::QVariant: {
            const QVariant inner = variant(depth + 1);
            return QVariant(type, &inner);
        }
        case QMetaType::QVariantList:
            return sequence<QVariant>(4, [&] { return variant(depth + 1); });
        case QMetaType::QStringList:
            return QVariant(QStringList(sequence<QString>(4, [&] { return item<QString>(); })));
        case QMetaType::QByteArrayList:
            return QVariant::fromValue(sequence<QByteArray>(4, [&] { return item<QByteArray>(); }));
        case QMetaType::QVariantMap:
            return association<QVariantMap>(depth);
        case QMetaType::QVariantHash:
            return association<QVariantHash>(depth);
        case QMetaType::QVariantPair: {
            QVariantPair pair;
            pair.first = variant(depth + 1);
            pair.second = variant(depth + 1);
            return QVariant::fromValue(pair);
        }
        default:
            break;
        }
        if (!isPlainValue(type.id())) {
            m_refused = true;
            return {};
        }
        device->seek(start);
        QVariant value;
        m_stream >> value;
        return value;
    }

    // The types Qt reads without a value inside and without making room for more than the bytes
    // hold. Any other (a GUI type, one registered by a library, QEasingCurve, which makes room for
    // as many points as it is told, JSON and CBOR) the settings never hold.
    static bool isPlainValue(int id) {
        switch (id) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Char16:
        case QMetaType::Char32:
        case QMetaType::QChar:
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::QBitArray:
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
        case QMetaType::QUrl:
        case QMetaType::QUuid:
        case QMetaType::QLocale:
        case QMetaType::QRegularExpression:
        case QMetaType::QRect:
        case QMetaType::QRectF:
        case QMetaType::QSize:
        case QMetaType::QSizeF:
        case QMetaType::QLine:
        case QMetaType::QLineF:
        case QMetaType::QPoint:
        case QMetaType::QPointF:
        case QMetaType::Nullptr:
            return true;
        default:
            return false;
        }
    }

    template <typename T> T item() {
        T value;
        m_stream >> value;
        return value;
    }

    // As Qt reads a container: the stream's status is cleared for its items and put back after;
    // an item that fails empties it. `smallestItem` is the fewest bytes an item takes.
    template <typename T, typename ReadItem> QList<T> sequence(qint64 smallestItem, ReadItem readItem) {
        const QDataStream::Status before = m_stream.status();
        m_stream.resetStatus();
        QList<T> items;
        quint32 count = 0;
        m_stream >> count;
        if (!fits(count, smallestItem)) {
            return {};
        }
        for (quint32 i = 0; i < count && !m_refused; ++i) {
            T each = readItem();
            if (m_stream.status() != QDataStream::Ok) {
                items.clear();
                break;
            }
            items.append(std::move(each));
        }
        restore(before);
        return items;
    }

    template <typename Map> QVariant association(int depth) {
        const QDataStream::Status before = m_stream.status();
        m_stream.resetStatus();
        Map entries;
        quint32 count = 0;
        m_stream >> count;
        if (!fits(count, 8)) {
            return {};
        }
        for (quint32 i = 0; i < count && !m_refused; ++i) {
            QString key;
            m_stream >> key;
            QVariant value = variant(depth + 1);
            if (m_stream.status() != QDataStream::Ok) {
                entries.clear();
                break;
            }
            entries.insert(key, value);
        }
        restore(before);
        return QVariant(entries);
    }

    bool fits(quint32 count, qint64 smallestItem) {
        if (qint64(count) * smallestItem > m_stream.device()->bytesAvailable()) {
            m_refused = true;
        }
        return !m_refused;
    }

    void restore(QDataStream::Status before) {
        if (before != QDataStream::Ok) {
            m_stream.resetStatus();
            m_stream.setStatus(before);
        }
    }

    QDataStream& m_stream;
    bool m_refused = false;
};

std::optional<QVariant> streamedVariant(QStringView serialised, QDataStream::Version version) {
    // The closing ')' stays: a truncated value reads it as data, as QSettings does.
    QByteArray bytes = serialised.toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    return BoundedVariantReader(stream).read();
}

// A value's text as a QVariant: "@Type(...)" for a byte array, a string (one with a NUL), a
// QDataStream-serialised QVariant, a QDateTime, a rectangle, size or point, "@Invalid()" for no
// value, "@@" for a text that starts with '@'. Anything else, a malformed one included, is text.
// None for a serialised value that is not read.
std::optional<QVariant> textVariant(const QString& text) {
    if (!text.startsWith(u'@')) {
        return text;
    }
    if (text.endsWith(u')')) {
        const QStringView view(text);
        if (view.startsWith(u"@ByteArray(")) {
            return view.sliced(11).chopped(1).toLatin1();
        }
        if (view.startsWith(u"@String(")) {
            return view.sliced(8).chopped(1).toString();
        }
        if (view.startsWith(u"@Variant(")) {
            return streamedVariant(view.sliced(9), QDataStream::Qt_4_0);
        }
        if (view.startsWith(u"@DateTime(")) {
            return streamedVariant(view.sliced(10), QDataStream::Qt_5_6);
        }
        if (view.startsWith(u"@Rect(")) {
            if (const QStringList a = typeArguments(view, 5); a.size() == 4) {
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
            }
        } else if (view.startsWith(u"@Size(")) {
            if (const QStringList a = typeArguments(view, 5); a.size() == 2) {
                return QSize(a[0].toInt(), a[1].toInt());
            }
        } else if (view.startsWith(u"@Point(")) {
            if (const QStringList a = typeArguments(view, 6); a.size() == 2) {
                return QPoint(a[0].toInt(), a[1].toInt());
            }
        } else if (view == u"@Invalid()") {
            return QVariant();
        }
    }
    if (text.startsWith(u"@@")) {
        return text.sliced(1);
    }
    return text;
}

// A list whose items all read as text is a QStringList ("@@" giving '@'); one with an item that
// starts with a single '@' is a QVariantList of what each item reads as.
std::optional<QVariant> listVariant(const QStringList& items) {
    QStringList texts = items;
    for (QString& item : texts) {
        if (!item.startsWith(u'@')) {
            continue;
        }
        if (!item.startsWith(u"@@")) {
            QVariantList variants;
            variants.reserve(items.size());
            for (const QString& each : items) {
                std::optional<QVariant> variant = textVariant(each);
                if (!variant) {
                    return std::nullopt;
                }
                variants.append(std::move(*variant));
            }
            return variants;
        }
        item.remove(0, 1);
    }
    return texts;
}

std::optional<QVariant> readValue(QByteArrayView written) {
    const UnescapedValue value = unescapedValue(written);
    return value.isList ? listVariant(value.list) : textVariant(value.text);
}

// A key as QSettings::value() looks it up: doubled slashes made single, those at either end
// dropped.
QString lookupKey(const QString& key) {
    QString tidied;
    tidied.reserve(key.size());
    for (const QChar c : key) {
        if (c != u'/' || (!tidied.isEmpty() && !tidied.endsWith(u'/'))) {
            tidied += c;
        }
    }
    if (tidied.endsWith(u'/')) {
        tidied.chop(1);
    }
    return tidied;
}

} // namespace

Decoded decode(const QByteArray& text) {
    const QByteArrayView data(text);
    // A UTF-8 BOM is passed over, as Qt 6.8 and later read it (Qt 6.4 kept the blanks after it in
    // a key on the first line).
    const qsizetype bom = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Each key's value as written, section by section: the sections in the order of their names,
    // a section's lines in the order of the file, however often its header comes. A key met again
    // takes the later value, so a key that a section and one inside it both give ("b\c" in "[a]",
    // "c" in "[a\b]") takes the inner one's.
    std::map<QString, QList<std::pair<QString, QByteArrayView>>> sections;
    QList<std::pair<QString, QByteArrayView>>* section = &sections[QString()];
    QString prefix;
    IniLines lines(data, bom);
    IniLine line;
    while (lines.next(line)) {
        if (line.text.front() == '[') {
            prefix = sectionPrefix(line.text);
            section = &sections[prefix];
        } else if (line.equals >= 0) {
            section->append(
                {prefix + unescapedKey(trimmed(line.text.first(line.equals))), line.text.sliced(line.equals + 1)});
        }
    }
    QMap<QString, QByteArrayView> written;
    for (const auto& entries : sections) {
        for (const auto& [key, value] : entries.second) {
            written.insert(key, value);
        }
    }
    // QSettings reads every value written, also one that a later line gives again or that a key
    // whose slashes it tidies never gives: such a value is only checked.
    Decoded decoded;
    QSet<QString> unread;
    for (const auto& entries : sections) {
        for (const auto& [key, value] : entries.second) {
            const bool readBelow = !key.isEmpty() && lookupKey(key) == key && written.value(key).data() == value.data();
            if (!readBelow && !readValue(value) && !unread.contains(key)) {
                unread.insert(key);
                decoded.unreadKeys.append(key);
            }
        }
    }
    // Every key with what QSettings::value() gives for it: nothing for an empty key, and for a key
    // whose slashes it tidies, the value of the tidied key if there is one.
    for (auto entry = written.cbegin(); entry != written.cend(); ++entry) {
        const QString& key = entry.key();
        std::optional<QVariant> value = QVariant();
        if (!key.isEmpty()) {
            const QString lookedUp = lookupKey(key);
            const auto found = lookedUp == key ? entry : written.constFind(lookedUp);
            if (found != written.cend()) {
                value = readValue(found.value());
            }
        }
        if (value) {
            decoded.values.insert(key, *value);
        } else if (!unread.contains(key)) {
            unread.insert(key);
            decoded.unreadKeys.append(key);
        }
    }
    return decoded;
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
