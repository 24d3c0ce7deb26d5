/*
 * Turns a failed file operation into a code the program can act on and later into a sentence a
 * user can read. fromErrno() sorts an errno value into a code and keeps the system's own text
 * beside it as detail; describe() builds a sentence from the code and a name, and uses the detail
 * only where the code says nothing precise. Neither keeps state: the FileProblem passed between
 * them is their whole link.
 */
#include "file_problem.h"

#include <cerrno>
#include <cstring>

using FileWire::Code;

// Pass the errno value saved right after the failing call, since a later library call may
// overwrite it. ENOSPC with the action "write" gives NoSpace and, in an English locale, the detail
// "write: No space left on device".
FileProblem FileProblem::fromErrno(int errnum, const char *action)
{
    // Stays Failed for a value without a case below, such as EIO; then the detail alone tells what
    // happened.
    Code code = Code::Failed;
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
        code = Code::NotFound;
        break;
    case EXDEV:
    case ELOOP:
        // Under the share's rules a path that crosses to where it may not go (a link out, "..") ends here.
        code = Code::Outside;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = Code::Permission;
        break;
    case ENOSPC:
    case EDQUOT:
        code = Code::NoSpace;
        break;
    case EFBIG:
        code = Code::TooLarge;
        break;
    case ENAMETOOLONG:
    case EILSEQ:
        code = Code::BadName;
        break;
    // POSIX lets a system report a folder that still holds entries with either of these two
    // values, so they must lead to the same code.
    case EEXIST:
    case ENOTEMPTY:
        code = Code::Exists;
        break;
    default:
        break;
    }
    // strerror() answers in the encoding of the locale and may reuse its buffer, so the text is
    // converted and copied at once.
    return FileProblem{code,
                       QStringLiteral("%1: %2").arg(QLatin1String(action), QString::fromLocal8Bit(strerror(errnum)))};
}

namespace FileProblems {

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a Code is added. Until it has a case, such a code falls through to the general sentence at the
// end, as Failed does.
QString describe(const FileProblem &problem, const QString &name)
{
    const QString quoted = QStringLiteral("\u201C%1\u201D").arg(name);
    switch (problem.code) {
    case Code::NotFound:
        return QStringLiteral("%1 does not exist (any more).").arg(quoted);
    case Code::Outside:
        return QStringLiteral("%1 is outside the shared folder.").arg(quoted);
    case Code::NotRegular:
        return QStringLiteral("%1 is not a regular file or folder, so it is not opened.").arg(quoted);
    case Code::ReadOnly:
        return QStringLiteral("The other desk does not allow changes: %1 was not changed.").arg(quoted);
    case Code::Exists:
        return QStringLiteral("%1 already exists.").arg(quoted);
    case Code::Permission:
        return QStringLiteral("Permission denied for %1.").arg(quoted);
    case Code::NoSpace:
        return QStringLiteral("There is not enough space on the disk for %1.").arg(quoted);
    case Code::TooLarge:
        return QStringLiteral("%1 is too large for the file system it goes to.").arg(quoted);
    case Code::BadName:
        return QStringLiteral("The file system cannot hold the name %1.").arg(quoted);
    case Code::Changed:
        return QStringLiteral("%1 changed while it was copied; copy it again.").arg(quoted);
    case Code::Verify:
        return QStringLiteral("%1 did not arrive intact (its SHA-256 differs) and was not kept.").arg(quoted);
    case Code::ShareChanged:
        return QStringLiteral("The other desk now shares another folder: %1 was not copied.").arg(quoted);
    case Code::Busy:
        return QStringLiteral("The other desk is busy: %1 was not copied.").arg(quoted);
    case Code::Cancelled:
        return QStringLiteral("%1 was cancelled.").arg(quoted);
    case Code::Protocol:
    case Code::Version:
        return QStringLiteral("The other desk does not speak this version of file transfer (%1).").arg(quoted);
    case Code::Failed:
        break;
    }
    // The name and the detail go in with one arg() call: with two chained calls, a "%2" inside a
    // file name would be taken for the place of the detail.
    return problem.detail.isEmpty() ? QStringLiteral("%1 could not be copied.").arg(quoted)
                                    : QStringLiteral("%1 could not be copied (%2).").arg(quoted, problem.detail);
}

} // namespace FileProblems
