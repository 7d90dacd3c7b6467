#pragma once
// The document base of the framework: it cooperates with windows that show several
// documents, so that closing one document in such a window leaves the window and the other
// documents as they are.
#include "AppKit/Document.h"

#include <QPointer>

class QVXMultiDocumentWindowController;

class QVXDocument : public AppKit::Document {
    Q_OBJECT
public:
    using AppKit::Document::Document;

    void shouldCloseWindowController(AppKit::WindowController* controller,
                                     std::function<void(bool shouldClose)> done) override;
    void addWindowController(AppKit::WindowController* controller) override;
    void removeWindowController(AppKit::WindowController* controller) override;
    void close() override;

    // The answer of the question whether to close (asked for a multi-document window).
    void thisDocumentShouldClose(bool shouldClose);

private:
    QPointer<AppKit::WindowController> m_closingWindowController;
};
