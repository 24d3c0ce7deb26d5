#pragma once

#include "core_export.h"
#include "live/files/file_wire.h"

#include <QString>

// Why a file operation failed: the code the wire carries and a detail for the log ("open: Permission
// denied"). What the user reads is said by describe(), around the name of the file.
struct FileProblem {
    FileWire::Code code = FileWire::Code::Failed;
    QString detail;

    MARLOX_CORE_EXPORT static FileProblem fromErrno(int errnum, const char *action);
    static FileProblem of(FileWire::Code code, const QString &detail = {}) { return FileProblem{code, detail}; }
};

namespace FileProblems {

// The sentence for a user: what went wrong with `name` ("There is not enough space on the disk for
// “report.pdf”."); `detail` is added for the problems that have no words of their own.
MARLOX_CORE_EXPORT QString describe(const FileProblem &problem, const QString &name);

} // namespace FileProblems
