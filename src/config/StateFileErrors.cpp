#include "config/StateFileErrors.h"

namespace StateFileErrors {

AppError notRegularFile() {
    return AppError::make(QStringLiteral("StateFileError"), QStringLiteral("orris-hollows.state-file"), 1,
                          QStringLiteral("Not a regular file"));
}

AppError fileTooLarge() {
    return AppError::make(QStringLiteral("StateFileError"), QStringLiteral("orris-hollows.state-file"), 2,
                          QStringLiteral("File is too large"));
}

AppError foreignFile() {
    return AppError::make(QStringLiteral("StateFileError"), QStringLiteral("orris-hollows.state-file"), 3,
                          QStringLiteral("Linked file does not hold this app's data"));
}

} // namespace StateFileErrors
