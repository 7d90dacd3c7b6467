#pragma once
// The program's shared document controller. Beyond the dictionary windows of its base it
// decides whether a file the declared document types do not claim opens as a script or as
// the dictionary of an application, makes the untitled documents that stand for scripts owned
// by other applications, and refuses to open a file a second time while its document is
// still reading it. The untitled documents of scripts owned by other applications come from
// the declared types "externalDocument", "externalOMDocument" and "externalNOMDocument",
// whose classes register their factories.
#include "PellamKit/Application/PellamDocumentController.h"

class TLDocumentController : public PellamDocumentController {
    Q_OBJECT
public:
    explicit TLDocumentController(QObject* parent = nullptr);

    // "Script" or "Application" for a file no declared type claims, from its file type and
    // creator and what it holds; empty (with a reason) when the file cannot be examined.
    QString typeForContentsOfURL(const QUrl& url, QString* error) const override;
    // A file whose document is being read right now: null, with an empty error (the user
    // cancelled, nothing to report).
    AppKit::Document* openDocumentWithContentsOfURL(const QUrl& url, bool display, QString* error) override;
};

// The type of a file that no declared type claims, "Script" or "Application", from its file
// type and creator and what it holds. Throws a `long` status when the file cannot be examined.
QString TypeOfUndeclaredFile(const CFileSpec& file);
