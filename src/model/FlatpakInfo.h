#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The ".flatpak-info" file at the root of a sandboxed application's file system: a key file whose
// "[Application]" group names the application ("name=org.example.App"), which is also the id of
// its desktop entry. The file lies in the application's own file system, so its content is
// whatever that application puts there.
namespace FlatpakInfo {

// More than the file ever holds; a larger one is not read.
constexpr qint64 maximumBytes = 64 * 1024;

// The value of the first "name=" line inside an "[Application]" group, trimmed; none when there is
// no such line or its value is empty.
std::optional<QString> applicationName(const QByteArray& content);

} // namespace FlatpakInfo
