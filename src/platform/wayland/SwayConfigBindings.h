#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Which key combinations a sway configuration binds in its default mode. sway takes a binding
// made at run time over one of the same combination without a word (the user's would be gone
// until the next reload), so a combination is checked here before the app binds it.
//
// Read: `set $var value` and its uses, `bindsym [--flags] COMBO COMMAND` and its block form,
// `mode "default"` and other modes' blocks (the others do not count), and `include` lines (with
// "~", environment variables and a "*" or "?" in the last component), to a depth of eight.
// `bindcode` lines name key codes of a keymap we do not read; `--release` bindings answer the
// release, not the press: neither counts.
namespace SwayConfigBindings {

// Reads an included file: its text, or none when it cannot be read (or is not a regular file).
using FileReader = std::function<std::optional<QString>(const QString& path)>;
using EnvironmentVariable = std::function<std::optional<QString>(const QString& name)>;

struct Sources {
    FileReader readFile;
    EnvironmentVariable environmentVariable;
    QString homePath;
    // Where relative include paths start: the folder of the main configuration file.
    QString configDirectory;
};

// The combinations bound in `config`, each as `normalised()` gives it.
QSet<QString> boundCombinations(const QString& config, const Sources& sources);

// A combination as sway reads it: modifiers in one order under one name each (Ctrl is Control,
// Alt is Mod1), names in lower case, "+" between them: "mod4+shift+p". Empty for no key.
QString normalised(const QString& combination);

} // namespace SwayConfigBindings
