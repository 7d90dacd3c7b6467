#include "SoftwareUpdate/QVXCrashReporter.h"

#include "AppKit/Alert.h"
#include "AppKit/Sheets.h"
#include "Foundation/Bundle.h"
#include "Foundation/SystemLog.h"
#include "SoftwareUpdate/QVXSecureTransfer.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QVX {
namespace {

// What the handler needs, prepared before any crash: it may not allocate.
constexpr std::size_t kPathCapacity = 4096;
char sFolder[kPathCapacity];
char sVersion[256];
char sApplication[256];
char sAlternateStack[1 << 16];
bool sInstalled = false;

constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
constexpr qint64 kMaxReportBytes = 1 << 20;

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

// A fixed buffer filled with async-signal-safe steps only.
struct SignalSafeText {
    char text[kPathCapacity + 512];
    std::size_t length = 0;

    void append(const char* piece)
    {
        while (*piece && length + 1 < sizeof text)
            text[length++] = *piece++;
        text[length] = '\0';
    }
    void appendNumber(unsigned long long value, unsigned base = 10)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < 32);
        char reversed[33];
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        append(reversed);
    }
    void appendTwoDigits(unsigned value)
    {
        const char digits[3] = {char('0' + value / 10 % 10), char('0' + value % 10), '\0'};
        append(digits);
    }
    // "2026-12-13 03:29:05 UTC": the civil date of a count of days, by arithmetic alone.
    void appendUTCDate(unsigned long long seconds)
    {
        const long long days = static_cast<long long>(seconds / 86400) + 719468;
        const unsigned secondOfDay = unsigned(seconds % 86400);
        const long long era = days / 146097;
        const unsigned dayOfEra = unsigned(days - era * 146097);
        const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
        const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
        const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
        const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        appendNumber(static_cast<unsigned long long>(year));
        append("-");
        appendTwoDigits(month);
        append("-");
        appendTwoDigits(day);
        append(" ");
        appendTwoDigits(secondOfDay / 3600);
        append(":");
        appendTwoDigits(secondOfDay / 60 % 60);
        append(":");
        appendTwoDigits(secondOfDay % 60);
        append(" UTC");
    }
};

void WriteAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

// Makes every missing folder of `path` again (owner only), with async-signal-safe calls: the
// folder may have been removed while the program ran.
void MakeFoldersOf(const char* path)
{
    char prefix[kPathCapacity];
    std::size_t length = 0;
    for (const char* c = path; *c && length + 1 < sizeof prefix; ++c) {
        if (*c == '/' && length > 0) {
            prefix[length] = '\0';
            ::mkdir(prefix, 0700);
        }
        prefix[length++] = *c;
    }
    prefix[length] = '\0';
    ::mkdir(prefix, 0700);
}

void CrashHandler(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const unsigned long long now = static_cast<unsigned long long>(::time(nullptr));
    SignalSafeText path;
    path.append(sFolder);
    path.append("/crash-");
    path.appendNumber(now);
    path.append("-");
    path.appendNumber(static_cast<unsigned long long>(::getpid()));
    path.append(".txt");
    int fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT) {
        MakeFoldersOf(sFolder);
        fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd >= 0) {
        SignalSafeText header;
        header.append(sApplication);
        header.append(" crash report\nVersion: ");
        header.append(sVersion);
        header.append("\nSignal: ");
        header.appendNumber(static_cast<unsigned long long>(signal));
        header.append(" (");
        header.append(SignalName(signal));
        header.append(")\n");
        if (info && (signal == SIGSEGV || signal == SIGBUS)) {
            header.append("Address: 0x");
            header.appendNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
            header.append("\n");
        }
        header.append("Process: ");
        header.appendNumber(static_cast<unsigned long long>(::getpid()));
        header.append("\nTime: ");
        header.appendUTCDate(now);
        header.append("\n\nBacktrace:\n");
        WriteAll(fd, header.text, header.length);
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    errno = savedErrno;
    // The handler was reset to the default on entry: the signal now ends the process as it
    // would have without us.
    ::raise(signal);
}

void CopyInto(char* buffer, std::size_t capacity, const QByteArray& bytes)
{
    const std::size_t length = std::min<std::size_t>(std::size_t(bytes.size()), capacity - 1);
    std::memcpy(buffer, bytes.constData(), length);
    buffer[length] = '\0';
}

QString ApplicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Traceleaf") : name;
}

SecureEndpoint CrashReportEndpoint()
{
    return ResolveEndpoint(QStringLiteral("QVXCrashReportURL"), "TRACELEAF_CRASH_REPORT_SERVER",
                           "TRACELEAF_CRASH_REPORT_CA_FILE");
}

}  // namespace

QString DefaultCrashReportFolder()
{
    // The state folder, not the cache: emptying the cache must not take reports with it.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + ApplicationName() + QStringLiteral("/CrashReports");
}

bool InstallCrashHandler(const QString& folder, const QString& version)
{
    const QByteArray folderBytes = QFile::encodeName(QDir::cleanPath(folder));
    if (folderBytes.isEmpty() || std::size_t(folderBytes.size()) >= kPathCapacity - 64)
        return false;
    if (!QDir().mkpath(folder)) {
        Foundation::SystemLog("Cannot make the crash report folder %s", qPrintable(folder));
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CopyInto(sFolder, sizeof sFolder, folderBytes);
    CopyInto(sVersion, sizeof sVersion, version.toUtf8());
    CopyInto(sApplication, sizeof sApplication, ApplicationName().toUtf8());

    // The first backtrace loads the unwinder; in the handler that must not happen any more.
    void* frames[4];
    ::backtrace(frames, 4);

    if (!sInstalled) {
        // A stack overflow leaves no stack for the handler: it runs on a stack of its own.
        stack_t stack{};
        stack.ss_sp = sAlternateStack;
        stack.ss_size = sizeof sAlternateStack;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action{};
        action.sa_sigaction = CrashHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int signal : kHandledSignals)
            ::sigaction(signal, &action, nullptr);
        sInstalled = true;
    }
    return true;
}

QString CrashReportText(const QByteArray& bytes)
{
    const bool truncated = bytes.size() > kMaxReportBytes;
    QString text = QString::fromUtf8(truncated ? bytes.left(kMaxReportBytes) : bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char('\n');
        else if ((c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t')) ||
                 c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar::Nbsp)
            c = QChar::ReplacementCharacter;
    }
    if (truncated)
        text += QStringLiteral("\n[The report was longer; the rest is left out.]\n");
    return text;
}

QVXCrashReportDialog::QVXCrashReportDialog(const QString& applicationName, const QString& reportText,
                                           const QString& serverHost, QWidget* parent)
    : QDialog(parent), m_reportText(reportText)
{
    setObjectName(QStringLiteral("CrashReportConsent"));
    setWindowTitle(tr("Problem Report for %1").arg(applicationName));
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(tr("%1 quit unexpectedly the last time it was used.").arg(applicationName));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    auto* explanation = new QLabel(
        serverHost.isEmpty()
            ? tr("The report below was saved on this computer. No server is set up to receive it, so it can "
                 "only be deleted.")
            : tr("The report below was saved on this computer. Sending it to the developers (%1) helps them fix "
                 "the problem. Nothing is sent unless you click Send.")
                  .arg(serverHost));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(reportText);
    layout->addWidget(m_text, 1);
    auto* buttons = new QDialogButtonBox;
    m_dontSend = buttons->addButton(tr("Don't Send"), QDialogButtonBox::RejectRole);
    m_send = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    // Return and Escape both answer "Don't Send": sending takes a deliberate press of Send.
    // Don't Send is the default from the start, so the button box never makes Send the default
    // when it shows, and Send never becomes the default by having the focus.
    m_send->setAutoDefault(false);
    m_dontSend->setAutoDefault(false);
    m_dontSend->setDefault(true);
    m_send->setEnabled(!serverHost.isEmpty());
    // The box tells which button was clicked before it accepts or rejects.
    connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        if (button == m_send)
            m_choice = Choice::Send;
        else if (button == m_dontSend)
            m_choice = Choice::DontSend;
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Keys reach the focused control first: the question looks at them all.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    installEventFilter(this);
    // The keyboard starts in the report, not on a button.
    m_text->setFocus();
    resize(640, 420);
}

bool QVXCrashReportDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A key held down since before the question came up (its press went to the window that
    // had the keyboard then) repeats into the question as soon as it has the keyboard: those
    // repeats are no answer to it. The window system repeats a key as a release and a press
    // with one time stamp; the repeat mark alone is not enough, as the press may not have
    // arrived yet when the release is looked at. Each event is seen twice when the focused
    // control passes it on to the question, so what is noted here is noted the same both times.
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        if (key->timestamp() != 0)
            m_lastRelease.insert(key->key(), key->timestamp());
        // The release of a key whose press the question never took is not the question's.
        return key->isAutoRepeat() || !m_pressedHere.contains(key->key());
    }
    const auto released = m_lastRelease.constFind(key->key());
    const bool repeat = key->isAutoRepeat() ||
                        (key->timestamp() != 0 && released != m_lastRelease.constEnd() && *released == key->timestamp());
    if (repeat)
        return true;
    if (type == QEvent::KeyPress)
        m_pressedHere.insert(key->key());
    return QDialog::eventFilter(watched, event);
}

void QVXCrashReportDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape rejects the question without a click: it answers "Don't Send" as Return does
    // (Return clicks the default button, Don't Send).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        m_choice = Choice::DontSend;
    QDialog::keyPressEvent(event);
}

QVXCrashReporter& QVXCrashReporter::instance()
{
    static QVXCrashReporter* const reporter = new QVXCrashReporter;
    return *reporter;
}

QVXCrashReporter::QVXCrashReporter() : m_folder(DefaultCrashReportFolder()) {}

QStringList QVXCrashReporter::pendingReports() const
{
    QDir folder(m_folder);
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files | QDir::NoSymLinks,
                                                       QDir::Time | QDir::Reversed);
    QStringList paths;
    for (const QFileInfo& entry : entries)
        paths.append(entry.absoluteFilePath());
    return paths;
}

void QVXCrashReporter::checkForCrashReport()
{
    const SecureEndpoint endpoint = CrashReportEndpoint();
    if (!endpoint.isValid())
        Foundation::SystemLog("Crash reports can't be sent: %s", qPrintable(endpoint.problem));
    for (const QString& path : pendingReports()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Foundation::SystemLog("Cannot read the crash report %s", qPrintable(path));
            continue;
        }
        const QByteArray bytes = file.read(kMaxReportBytes + 1);
        file.close();
        if (bytes.isEmpty()) {
            QFile::remove(path);
            continue;
        }
        const QString text = CrashReportText(bytes);
        QVXCrashReportDialog dialog(ApplicationName(), text, endpoint.isValid() ? endpoint.url.host() : QString());
        // The modal run's code is not the answer: a question closed by the window manager, or
        // ended at once because the program is quitting, returns as Don't Send would.
        AppKit::RunModal(&dialog);
        switch (dialog.choice()) {
        case QVXCrashReportDialog::Choice::Send:
            if (endpoint.isValid()) {
                send(path, dialog.reportText());
                break;
            }
            [[fallthrough]];
        case QVXCrashReportDialog::Choice::DontSend:
            if (!QFile::remove(path))
                Foundation::SystemLog("Cannot remove the crash report %s", qPrintable(path));
            break;
        case QVXCrashReportDialog::Choice::None:
            // Nothing more is asked at this launch; every report waits for the next one.
            Foundation::SystemLog("The question about the crash report %s ended without an answer; "
                                  "the report is kept for the next launch",
                                  qPrintable(path));
            return;
        }
    }
}

void QVXCrashReporter::send(const QString& path, const QString& text)
{
    TransferRequest request;
    request.endpoint = CrashReportEndpoint();
    request.method = "POST";
    request.contentType = "text/plain; charset=utf-8";
    request.body = text.toUtf8();
    request.maxResponseBytes = 64 * 1024;
    ++m_sending;
    PerformTransferInBackground(std::move(request), [this, path](const TransferResult& result) {
        --m_sending;
        const bool sent = result.succeeded();
        if (sent)
            QFile::remove(path);
        else
            Foundation::SystemLog("The crash report %s was not sent (%s); it is kept for the next launch",
                                  qPrintable(path), qPrintable(result.error));
        emit reportSendFinished(path, sent);
        if (!sent) {
            // Told once the transfer's own work is done, not from inside its completion.
            QMetaObject::invokeMethod(
                this, [this, error = result.error] { tellSendFailed(error); }, Qt::QueuedConnection);
        }
    });
}

void QVXCrashReporter::tellSendFailed(const QString& error)
{
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Warning);
    alert.setMessageText(tr("The problem report could not be sent."));
    QString detail = error.trimmed();
    if (!detail.isEmpty() && !detail.endsWith(QLatin1Char('.')))
        detail += QLatin1Char('.');
    alert.setInformativeText(
        (detail.isEmpty() ? QString() : detail + QLatin1Char(' ')) +
        tr("The report is kept on this computer, and %1 will offer to send it again the next time it starts.")
            .arg(ApplicationName()));
    alert.addButtonWithTitle(tr("OK"));
    alert.runModal();
}

}  // namespace QVX

#include "moc_QVXCrashReporter.cpp"
