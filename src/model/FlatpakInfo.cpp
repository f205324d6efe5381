/*
 * Scans a key file line by line, tracking the current group, and returns the first name= value
 * inside an [Application] group.
 */
#include "model/FlatpakInfo.h"

#include <QList>

namespace FlatpakInfo {

std::optional<QString> applicationName(const QByteArray& content) {
    bool inApplication = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
        } else if (inApplication && line.startsWith("name=")) {
            const QByteArray name = line.mid(5).trimmed();
            // An empty first value ends the search; later name= lines are not read.
            if (name.isEmpty()) {
                return std::nullopt;
            }
            return QString::fromUtf8(name);
        }
    }
    return std::nullopt;
}

} // namespace FlatpakInfo
