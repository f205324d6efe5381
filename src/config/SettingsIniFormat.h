#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

// The INI text of the settings file, as QSettings reads and writes it (sections, escapes, byte
// arrays, lists), so that files written by any version stay readable. Reading is done here, in
// memory, giving what QSettings gives for the same text. Writing is left to QSettings, which only
// works on a file it opens itself: it writes a scratch file in a private folder of its own under
// the temporary folder, removed before the call returns, so that it never opens, rereads or
// replaces the settings file itself.
namespace SettingsIniFormat {

// How deep a value serialised with QDataStream ("@Variant(...)", "@DateTime(...)") may nest: a
// value inside a value (a QVariant, a list, a map, a hash or a pair of them) is one level more. The
// settings hold texts, Booleans and bytes, one level; QSettings reads a value by recursion, one
// frame after another, and tens of thousands of levels, which a file under the size limit holds,
// run out of stack.
constexpr int maximumValueDepth = 64;

struct Decoded {
    // Every key ("section/key" outside [General]) with the value QSettings gives for it.
    QVariantMap values;
    // Keys with a serialised value written that is not read: the key is left out of `values` when
    // it is the value QSettings gives for it (QSettings reads the others too, and fails alike on
    // them). A value is not read when it is nested deeper than
    // maximumValueDepth, holding a type the settings never hold (a GUI type such as QTextFormat
    // holds values of its own, QEasingCurve makes room for as many points as it is told), or a
    // list or map that claims more items than the rest of its bytes could hold (QSettings makes
    // room for all of them before it fails).
    QStringList unreadKeys;
};

// Any text reads: what is not INI is skipped, as QSettings skips it. A serialised value is read
// as QSettings reads it, but only within the bounds above.
Decoded decode(const QByteArray& text);
Result<QByteArray> encode(const QVariantMap& values);

// Whether the text is settings text as this system writes it: nothing but blank lines, the
// "[General]" section and lines "OrrisHollows.<name>=<value>" (with the continuation lines of a
// long value), plus ";" comments in a file that holds at least one such line. An empty text is.
// The INI reader takes any text and drops what it cannot read, so this is what tells a settings
// file from a shell profile, a README, another program's INI or JSON file that a link points to.
bool isOwnText(const QByteArray& text);

} // namespace SettingsIniFormat
