#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QVariantMap>

// The INI text of the settings file, as QSettings reads and writes it (sections, escapes, byte
// arrays, lists), so that files written by any version stay readable. Reading is done here, in
// memory, giving what QSettings gives for the same text. Writing is left to QSettings, which only
// works on a file it opens itself: it writes a scratch file in a private folder of its own under
// the temporary folder, removed before the call returns, so that it never opens, rereads or
// replaces the settings file itself.
namespace SettingsIniFormat {

// Every key ("section/key" outside [General]) with the value QSettings gives for it. Any text
// reads: what is not INI is skipped, as QSettings skips it.
QVariantMap decode(const QByteArray& text);
Result<QByteArray> encode(const QVariantMap& values);

// Whether the text is settings text as this system writes it: nothing but blank lines, the
// "[General]" section and lines "OrrisHollows.<name>=<value>" (with the continuation lines of a
// long value), plus ";" comments in a file that holds at least one such line. An empty text is.
// The INI reader takes any text and drops what it cannot read, so this is what tells a settings
// file from a shell profile, a README, another program's INI or JSON file that a link points to.
bool isOwnText(const QByteArray& text);

} // namespace SettingsIniFormat
