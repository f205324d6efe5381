#include "config/DerivedPromptID.h"

#include <QByteArray>
#include <QUuid>

namespace DerivedPromptID {

namespace {

// Ours alone: the same file and title never give the id another program derives from them.
const QUuid idNamespace(QStringLiteral("e11fa1b7-f31b-4cd7-b5b6-7571f90e5f73"));

// Each part led by its length, so that no two lists of parts read as the same bytes.
void appendPart(QByteArray& name, const QByteArray& part) {
    name += QByteArray::number(part.size());
    name += ':';
    name += part;
}

} // namespace

QString make(const QString& file, const QString& title, qsizetype occurrence) {
    QByteArray name;
    appendPart(name, file.toUtf8());
    appendPart(name, title.toUtf8());
    appendPart(name, QByteArray::number(occurrence));
    return QUuid::createUuidV5(idNamespace, name).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace DerivedPromptID
