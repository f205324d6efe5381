#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <QTimeZone>

// The zone that dates are kept and written in. Qt 6.5 gave UTC a light zone of its own and later
// deprecated the Qt::TimeSpec overloads; Qt 6.4 has only those, where a QTimeZone for UTC is a
// heavier zone object whose dates print with an offset instead of "Z".
namespace UtcTime {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
inline QTimeZone zone() {
    return QTimeZone(QTimeZone::UTC);
}
#else
constexpr Qt::TimeSpec zone() {
    return Qt::UTC;
}
#endif
} // namespace UtcTime
