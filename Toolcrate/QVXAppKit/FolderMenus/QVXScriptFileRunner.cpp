#include "FolderMenus/QVXScriptFileRunner.h"

#include "CarbonCore/TextEncodings.h"
#include "CocoaAdditions/QVXStringAdditions.h"
#include "CocoaAdditions/QVXURLAdditions.h"
#include "Files/BundleFiles.h"
#include "Files/Files.h"
#include "MacToolboxLib/COSAID.h"
#include "services/OSALock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("QVXScriptFileRunner", text);
}

// The generic component, opened once for the process.
ComponentInstance GenericComponent()
{
    static ComponentInstance component = OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype);
    return component;
}

// The last error of the component: its number and brief message.
void ReadError(ComponentInstance component, QVXScriptRunOutcome& outcome, long status)
{
    outcome.errorNumber = status;
    try {
        CAEDesc number;
        if (OSAScriptError(component, kOSAErrorNumber, typeSInt32, &number) == noErr)
            outcome.errorNumber = number.GetLong();
    } catch (long) {
    }
    try {
        CAEDesc message;
        if (OSAScriptError(component, kOSAErrorBriefMessage, typeUnicodeText, &message) == noErr)
            message.GetString(outcome.message);
    } catch (long) {
    }
    if (outcome.message.isEmpty())
        outcome.message = Tr("The script failed (error %1).").arg(outcome.errorNumber);
}

// Script text as UTF-16 (with a byte-order mark), UTF-8, or else Mac OS Roman.
QString DecodeSource(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16);
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    std::u16string roman;
    CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())), kTextEncodingMacRoman, roman);
    return QString::fromStdU16String(roman);
}

}  // namespace

QVXScriptRunOutcome QVXRunScriptFile(const QString& path)
{
    QVXScriptRunOutcome outcome;
    SOSAThreadLocker locker;
    const ComponentInstance component = GenericComponent();
    if (!component)
        return {false, 0, Tr("No scripting component is available."), true};

    COSAID script(component);
    const QString type = QVX::UniformTypeIdentifier(QUrl::fromLocalFile(path));
    try {
        if (QVX::ConformsToUTI(type, QStringLiteral("com.apple.applescript.text"))) {
            std::string bytes;
            const OSErr read =
                Files::ReadRegularFile(QFile::encodeName(path).toStdString(), Files::BundleFileLimits::kDocument, bytes);
            if (read != noErr)
                return {false, read, Tr("The script file could not be read (error %1).").arg(read), true};
            CAEDesc source;
            source.SetString(DecodeSource(QByteArray::fromStdString(bytes)));
            script.Compile(&source, kOSAModeNull);
        } else {
            // A bundle keeps its script inside.
            QString scriptPath = path;
            if (QFileInfo(path).isDir())
                scriptPath = path + QStringLiteral("/Contents/Resources/Scripts/main.scpt");
            const QByteArray bytes = QFile::encodeName(scriptPath);
            FSRef ref{};
            if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr) != noErr)
                return {false, fnfErr, Tr("The script file could not be found."), true};
            script.Load(&ref, kOSAModeNull);
        }
    } catch (long status) {
        outcome.succeeded = false;
        outcome.loadFailed = true;
        ReadError(component, outcome, status);
        if (status != errOSAScriptError)
            outcome.message = Tr("The file holds no script that can be loaded (error %1).").arg(status);
        return outcome;
    }
    try {
        script.Execute(kOSAModeNull);
    } catch (long status) {
        outcome.succeeded = false;
        ReadError(component, outcome, status);
    }
    return outcome;
}

void QVXInstallScriptFileRunner()
{
    QVXScriptsMenuController::setScriptRunner(&QVXRunScriptFile);
}
