#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// Files of the user's or of other programs that a link at one of the app's own files may point
// to: none of them may be read as the app's data or replaced through the link.
inline QList<std::pair<QString, QByteArray>> foreignFiles() {
    return {
        {QStringLiteral("shell profile"),
         QByteArrayLiteral("# ~/.bashrc\nexport PATH=\"$HOME/bin:$PATH\"\nHISTSIZE=1000\nalias ll='ls -l'\n")},
        {QStringLiteral("README"), QByteArrayLiteral("# Notes\n\nThings to remember = many.\n")},
        {QStringLiteral("another program's INI"),
         QByteArrayLiteral("[General]\nlastFolder=/home/u/src\nwindowGeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb)\n")},
        {QStringLiteral("another program's JSON"),
         QByteArrayLiteral("[\n  {\n    \"name\" : \"editor\",\n    \"value\" : 1\n  }\n]\n")},
        {QStringLiteral("one key of another program"), QByteArrayLiteral("HISTSIZE=1000\n")},
    };
}
