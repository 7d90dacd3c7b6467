#pragma once
// A window controller: loads its window from an interface file registered by name, shows
// it, keeps its title in step with its document's name and edited state, has its new windows
// placed and keeps the frame under an autosave name.
#include "AppKit/Document.h"
#include "AppKit/Validation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QWidget>

#include <functional>
#include <vector>

namespace AppKit {



class WindowController : public QObject, public ItemValidation {
    Q_OBJECT
public:
    explicit WindowController(const QString& windowNibName = {}, QObject* owner = nullptr);
    // Controls a window made elsewhere.
    explicit WindowController(QWidget* window);
    ~WindowController() override;

    // The controller of a window, if any.
    static WindowController* forWindow(const QWidget* window);
    // Every top-level window a controller has loaded, in the order they were loaded.
    static std::vector<QWidget*> controlledWindows();

    virtual QString windowNibName() const { return m_nibName; }
    QObject* owner() const { return m_owner ? m_owner.data() : const_cast<WindowController*>(this); }

    // The window, loaded on first use.
    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    void setWindow(QWidget* window);
    // Loads the interface file (overridable: build the window in code instead).
    virtual void loadWindow();
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}

    Document* document() const { return m_document; }
    virtual void setDocument(Document* document);

    virtual QString windowTitleForDocumentDisplayName(const QString& displayName) const { return displayName; }
    void synchronizeWindowTitleWithDocumentName();

    // Whether closing the window closes the document too (documents' own controllers do).
    bool shouldCloseDocument() const { return m_shouldCloseDocument; }
    void setShouldCloseDocument(bool shouldClose) { m_shouldCloseDocument = shouldClose; }
    // Whether the controller's window is placed as a new window when it is first shown (a
    // controller that restores its windows' frames itself says no).
    bool shouldCascadeWindows() const { return m_shouldCascade; }
    void setShouldCascadeWindows(bool cascade) { m_shouldCascade = cascade; }

    // How new windows are placed: the application framework installs its placement, which
    // sizes and moves the window; without one the window manager places them.
    using NewWindowPlacement = std::function<void(QWidget* window)>;
    static void setNewWindowPlacement(NewWindowPlacement placement);
    // Places `window`, shown for the first time, when its controller cascades its windows.
    static void placeNewWindow(QWidget* window);
    void setWindowFrameAutosaveName(const QString& name);
    QString windowFrameAutosaveName() const { return m_autosaveName; }

public slots:
    void showWindow(QObject* sender);
    // Closes the window without asking; the document forgets this controller.
    virtual void close();

    // Documents share their controllers: a controller that no document holds any more hides
    // its window and is deleted (a controller never added to a document belongs to its maker).
    void retainByDocument() { ++m_documentReferences; }
    void releaseByDocument();

signals:
    void windowLoaded();

private:
    QString m_nibName;
    QPointer<QObject> m_owner;
    QPointer<QWidget> m_window;
    QPointer<Document> m_document;
    QString m_autosaveName;
    bool m_shouldCloseDocument = false;
    bool m_shouldCascade = true;
    bool m_closing = false;
    int m_documentReferences = 0;
};

}  // namespace AppKit
