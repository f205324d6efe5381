#include "FileInspection.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

bool makeSpecialFile(const QString& path, const QString& kind) {
    const QByteArray encoded = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) {
        return ::mkfifo(encoded.constData(), 0600) == 0;
    }
    if (kind == QLatin1String("device")) {
        return ::mknod(encoded.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    }
    if (kind == QLatin1String("directory")) {
        return ::mkdir(encoded.constData(), 0700) == 0;
    }
    if (kind == QLatin1String("socket")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (encoded.size() >= qsizetype(sizeof address.sun_path)) {
            return false;
        }
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return bound;
    }
    return false;
}

bool makeNonRegularFile(const QString& path, const QString& kind) {
    const QLatin1String linkTo("link to ");
    if (!kind.startsWith(linkTo)) {
        return makeSpecialFile(path, kind);
    }
    const QString target = kind.sliced(linkTo.size());
    if (target.startsWith(QLatin1Char('/'))) {
        return QFile::link(target, path);
    }
    const QString made = path + QStringLiteral(".target");
    return makeSpecialFile(made, target) && QFile::link(made, path);
}
