#pragma once

#include <QString>

// The name under which a start keeps a file when it cannot tell whose it is (StartupFileRecovery):
// ".orris-hollows-kept-XXXXXX.yaml", beside the file it was for. The loader knows it by this name
// and reports it, so that the user can compare and delete it.
namespace KeptCopyName {

inline const QString prefix = QStringLiteral(".orris-hollows-kept-");

bool matches(const QString& fileName);

} // namespace KeptCopyName
