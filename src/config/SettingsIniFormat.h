#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QVariantMap>

// The INI text of the settings file, as QSettings reads and writes it (sections, escapes, byte
// arrays, lists), so that files written by any version stay readable. QSettings only works on a
// file it opens itself: each call lets it work on a scratch file in a private folder of its own
// under the temporary folder, removed before the call returns, so that it never opens, rereads or
// replaces the settings file itself.
namespace SettingsIniFormat {

// Every key ("section/key" outside [General]) with the value QSettings gives for it.
Result<QVariantMap> decode(const QByteArray& text);
Result<QByteArray> encode(const QVariantMap& values);

} // namespace SettingsIniFormat
