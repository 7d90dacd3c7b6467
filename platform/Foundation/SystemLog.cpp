#include "Foundation/SystemLog.h"
#include "Foundation/CaughtFailure.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace Foundation {

namespace {

QByteArray ProgramName()
{
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName().toUtf8();
    return QByteArray(program_invocation_short_name);
}

void WriteLine(const QByteArray& message)
{
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    line += ' ';
    line += ProgramName();
    line += '[' + QByteArray::number(qint64(::getpid())) + "] ";
    line += message;
    if (!line.endsWith('\n'))
        line += '\n';
    // One write call per line; retried only for what a signal interrupted.
    const char* p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, p, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += written;
        left -= written;
    }
}

}  // namespace

void SystemLogV(const char* format, va_list arguments)
{
    if (!format)
        return;
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        WriteLine(QByteArray(format));
        return;
    }
    QByteArray message(length + 1, '\0');
    std::vsnprintf(message.data(), std::size_t(length) + 1, format, arguments);
    message.truncate(length);
    WriteLine(message);
}

void SystemLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    SystemLogV(format, arguments);
    va_end(arguments);
}

void SystemLog(const QString& message)
{
    WriteLine(message.toUtf8());
}

void LogCaughtFailure(const QString& what)
{
    if (!std::current_exception()) {
        SystemLog(what);
        return;
    }
    QString failure;
    try {
        std::rethrow_exception(std::current_exception());
    } catch (long status) {
        failure = QStringLiteral("error %1").arg(status);
    } catch (int status) {
        failure = QStringLiteral("error %1").arg(status);
    } catch (const std::exception& exception) {
        failure = QString::fromUtf8(exception.what());
    } catch (...) {
        failure = QStringLiteral("an exception of unknown kind");
    }
    SystemLog(QStringLiteral("%1: %2").arg(what, failure));
}

}  // namespace Foundation
