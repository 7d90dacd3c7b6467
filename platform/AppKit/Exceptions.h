#pragma once
// Exceptions of the application kit and the one place they stop.
//
// Contract checks raise an `Exception` named "NSInternalInconsistencyException"; the kit's
// assertion handler words a violated parameter as "Invalid parameter not satisfying: %s" and
// keeps the source file and line. Code that Qt calls (action dispatch, notification observers,
// deferred calls, slots of the kit) runs its work through CatchAtBoundary, which logs whatever
// escapes, so no exception ever unwinds through Qt's event loop.
#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace AppKit {

inline const QString InternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
inline const QString InvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
// The name of the exception that ends a command quietly.
inline const QString AppKitIgnoredException = QStringLiteral("NSAppKitIgnoredException");

class Exception : public std::exception {
public:
    Exception(QString name, QString reason, QString file = {}, int line = 0);
    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    const QString& file() const { return m_file; }
    int line() const { return m_line; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_name;
    QString m_reason;
    QString m_file;
    int m_line;
    std::string m_what;
};

// Ends a command without a message: the application drops it unlogged when it reaches the
// event loop. The reason says why, for whoever catches it earlier.
class IgnoredException : public Exception {
public:
    explicit IgnoredException(QString reason) : Exception(AppKitIgnoredException, std::move(reason)) {}
};

// Raises "Invalid parameter not satisfying: <condition>" for `file` and `line`.
[[noreturn]] void RaiseAssertion(const QString& file, int line, const QString& condition);
// Raises a failure worded freely (for example "document is not associated with this window
// controller").
[[noreturn]] void RaiseFailure(const QString& file, int line, const QString& description);
// Raises "subclass responsibility" for a base-class hook that must be overridden.
[[noreturn]] void RaiseSubclassResponsibility(const QString& className, const QString& method);

// Runs `work`; an exception that escapes it is logged as "<where>: <what>" and swallowed.
// Answers whether the work ran to its end.
bool CatchAtBoundary(const char* where, const std::function<void()>& work) noexcept;

// Logs an exception from a destructor or a boundary without rethrowing it; call inside catch.
void LogCurrentException(const char* where) noexcept;

}  // namespace AppKit

// Checks a parameter; the source path names the file for the message.
#define AK_ASSERT(condition, sourcePath)                                                      \
    do {                                                                                      \
        if (!(condition))                                                                     \
            ::AppKit::RaiseAssertion(QStringLiteral(sourcePath), __LINE__, QStringLiteral(#condition)); \
    } while (0)
