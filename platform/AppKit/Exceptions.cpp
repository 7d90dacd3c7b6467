#include "AppKit/Exceptions.h"

#include "Foundation/SystemLog.h"

namespace AppKit {

Exception::Exception(QString name, QString reason, QString file, int line)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_file(std::move(file)), m_line(line)
{
    QString text = m_name + QStringLiteral(": ") + m_reason;
    if (!m_file.isEmpty())
        text += QStringLiteral(" (%1:%2)").arg(m_file).arg(m_line);
    m_what = text.toStdString();
}

void RaiseAssertion(const QString& file, int line, const QString& condition)
{
    throw Exception(InternalInconsistencyException,
                    QStringLiteral("Invalid parameter not satisfying: %1").arg(condition), file, line);
}

void RaiseFailure(const QString& file, int line, const QString& description)
{
    throw Exception(InternalInconsistencyException, description, file, line);
}

void RaiseSubclassResponsibility(const QString& className, const QString& method)
{
    throw Exception(InvalidArgumentException,
                    QStringLiteral("*** -%1 only defined for abstract class.  Define -[%2 %1]!  subclass responsibility")
                        .arg(method, className));
}

void LogCurrentException(const char* where) noexcept
{
    try {
        throw;
    } catch (const std::exception& error) {
        Foundation::SystemLog("%s: %s", where, error.what());
    } catch (long status) {
        Foundation::SystemLog("%s: Uncaught MacOS Error exception: %ld", where, status);
    } catch (...) {
        Foundation::SystemLog("%s: Unexpected C++ exception", where);
    }
}

bool CatchAtBoundary(const char* where, const std::function<void()>& work) noexcept
{
    try {
        work();
        return true;
    } catch (...) {
        LogCurrentException(where);
        return false;
    }
}

}  // namespace AppKit
