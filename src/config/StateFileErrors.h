#pragma once

#include "model/Result.h"

// The refusals that reading (StateFiles) and writing (SecureFileWriter) the files of the data
// folder give alike, apart from the system's own errors. Both include this file, so neither needs
// the other for them.
namespace StateFileErrors {

// Something other than a regular file where one is read or written: a folder, a pipe, a device,
// a socket, or a link to one.
AppError notRegularFile();
// A file larger than the reader's limit.
AppError fileTooLarge();
// A link to a file that does not hold this system's own data: neither read as ours nor replaced
// through the link.
AppError foreignFile();

} // namespace StateFileErrors
