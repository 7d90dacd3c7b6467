#pragma once
// The window of every document of the program (script windows, dictionary windows, the event
// log and value viewers). It answers what the Windows palette asks about it (its script's run
// state, which commands apply, whether it is dirty, its icon) and announces when it comes
// onto the screen, leaves it or changes, on the default notification centre with the window
// as object:
//   "WindowsPaletteWindowShownNotification"   the first ordering onto the screen;
//   "WindowsPaletteWindowHiddenNotification"  ordered out (closing included);
//   "WindowsPaletteWindowRefreshNotification" refreshPaletteEntry while listed.
// A script document's window refreshes itself when the document's run state, change count or
// file changes (saving included).
//
// The class lives below the value viewers, the event log and the dictionary viewer so that all
// their windows can be palette windows; it reaches script documents only through their
// meta-object ("ScriptDocumentBase" and "ScriptDocument" by class name, the invokable
// `state()` and the signal `stateChanged(int)`), and a window that stands for something else
// (a dictionary window) gives its own icon.
#include "Application/QVXWindow.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>

namespace AppKit {
class Document;
}

inline const QString WindowsPaletteWindowShownNotification = QStringLiteral("WindowsPaletteWindowShownNotification");
inline const QString WindowsPaletteWindowHiddenNotification = QStringLiteral("WindowsPaletteWindowHiddenNotification");
inline const QString WindowsPaletteWindowRefreshNotification = QStringLiteral("WindowsPaletteWindowRefreshNotification");

class WindowsPaletteWindow : public QVXWindow {
    Q_OBJECT
public:
    explicit WindowsPaletteWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~WindowsPaletteWindow() override;

    // The document of the window's controller when it is a script document, else null.
    AppKit::Document* scriptDocument() const;
    // The run state of an editable script document's window; 0 for every other window.
    Q_INVOKABLE int state() const;
    bool isRunnable() const;
    bool isStoppable() const;
    bool isSavable() const;
    bool isDirty() const;
    bool isPrintable() const { return true; }
    // A 16-pixel image that stands for the window (here: its script document's file); null
    // when none.
    virtual QImage paletteIcon() const;

    // Whether the Windows palette lists the window (it is on the screen).
    bool isListed() const { return mIsVisible; }

public slots:
    // Tells the palette that the window's entry changed (only while listed).
    void refreshPaletteEntry();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followDocument();

    bool mIsVisible = false;
    QPointer<AppKit::Document> mFollowedDocument;
    QList<QMetaObject::Connection> mDocumentConnections;
};

// The windows of the dictionary viewers (DictionaryWindow, ApplicationWindow and
// ScriptingAdditionsWindow) are declared with the viewers, the window of a value viewer
// (ViewerWindow) with its controller, ValueViewer.
