#include "config/KeptCopyName.h"

#include <algorithm>

namespace KeptCopyName {

bool matches(const QString& fileName) {
    // Matched by hand: see SecureFileWriter::isTemporaryFileName.
    static constexpr QStringView extension = u".yaml";
    const QStringView name(fileName);
    return name.size() == prefix.size() + 6 + extension.size() && name.startsWith(prefix) && name.endsWith(extension) &&
           std::all_of(name.begin() + prefix.size(), name.end() - extension.size(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
           });
}

} // namespace KeptCopyName
