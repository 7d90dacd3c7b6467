#include "Application/TLDocumentController.h"

#include "AppKit/Document.h"
#include "MacToolboxLib/CFileSpec.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "CarbonCore/TryOr.h"

#include <QUrl>

TLDocumentController::TLDocumentController(QObject* parent) : PellamDocumentController(parent) {}

QString TLDocumentController::typeForContentsOfURL(const QUrl& url, QString* error) const
{
    const QString declared = PellamDocumentController::typeForContentsOfURL(url, nullptr);
    if (!declared.isEmpty())
        return declared;
    // Unknown when the file cannot be examined.
    const QString type = TryOr(QString(), [&] { return TypeOfUndeclaredFile(CFileSpec(url)); });
    if (!type.isNull())
        return type;
    if (error)
        *error = tr("The file could not be examined.");
    return {};
}

AppKit::Document* TLDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error)
{
    if (ScriptDocumentBase::openingDocumentURLs().contains(url)) {
        if (error)
            error->clear();
        return nullptr;
    }
    return PellamDocumentController::openDocumentWithContentsOfURL(url, display, error);
}

#include "moc_TLDocumentController.cpp"
