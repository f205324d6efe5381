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

} // namespace StateFileErrors
