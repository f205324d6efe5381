#include "platform/ProcessIdentity.h"

#include "config/StateFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>

namespace ProcessIdentity {

namespace {

std::optional<QString> flatpakAppId(qint64 pid) {
    // The path lies in the window owner's own file system: never block on what it puts there.
    const Result<QByteArray> info =
        StateFiles::readRegularFile(QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid), 64 * 1024);
    if (!info.ok()) {
        return std::nullopt;
    }
    bool inApplication = false;
    for (const QByteArray& rawLine : info->split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
        } else if (inApplication && line.startsWith("name=")) {
            return QString::fromUtf8(line.mid(5).trimmed());
        }
    }
    return std::nullopt;
}

} // namespace

Facts of(qint64 pid) {
    Facts facts;
    if (pid <= 0) {
        return facts;
    }
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    facts.executableName = QFileInfo(executable).fileName();
    if (executable.startsWith(QLatin1String("/app/"))) {
        facts.sandboxAppId = flatpakAppId(pid);
    } else if (executable.startsWith(QLatin1String("/snap/"))) {
        // /snap/<name>/<revision>/...: snapd exports the entry as <name>_<name>.desktop.
        const QString snapName = executable.section(QLatin1Char('/'), 2, 2);
        if (!snapName.isEmpty()) {
            facts.sandboxAppId = snapName + QLatin1Char('_') + snapName;
        }
    }
    return facts;
}

} // namespace ProcessIdentity
