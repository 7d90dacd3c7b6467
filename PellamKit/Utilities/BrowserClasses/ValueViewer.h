#pragma once
// ValueViewer: a window of its own that shows one row's value in a value view (ValueView: the
// value in its best form, its source or its printed form, with its display options). The row holds
// the viewer (CBrowserAbstractItem::SetViewer), so the viewer lives exactly as long as a row
// refers to it; closing the window detaches it from its row, which ends its life. When a row
// is replaced by a new row for the same value, the viewer moves to the new row.
//
// The window is titled "<owner's display name>: <the row's viewer title>". Its size and the
// state of its value view can be stored as the default of every viewer ("viewerDefaults").
// Debugger commands typed in the viewer go to the window that owns the row's outline.
// Main thread only.

#include "CBrowserAbstractItem.h"

#include "Application/QVXDirector.h"
#include "PellamKit/Utilities/PaletteWindows/DisplayOptionsWindow.h"

#include <QVariantMap>

#include <memory>

class ValueView;

// The viewer's window: it answers the display options of its controller's value view as
// properties of its own (false, and setting does nothing, while it has no controller).
class ViewerWindow : public DisplayOptionsWindow {
    Q_OBJECT
public:
    using DisplayOptionsWindow::DisplayOptionsWindow;

public slots:
    // Brings the window of the value's owner (a script window, a log) to the front as key.
    void doSelectOwner(QObject* sender);
    // The viewer is already where the command was chosen.
    void doSelectSelf(QObject*) {}

protected:
    TextDisplayOptionsView* displayOptionsView() const override;

private:
    ValueView* shownValueView() const;
};

class ValueViewer : public QVXDirector {
    Q_OBJECT
public:
    // A viewer whose owner is `owner`; it registers itself with the row.
    static std::shared_ptr<ValueViewer> initWithOwner(CBrowserAbstractItem* owner);
    ~ValueViewer() override;

    QString windowNibName() const override { return QStringLiteral("ValueViewer"); }
    void awakeFromNib() override;

    CBrowserAbstractItem* viewerOwner() const { return mOwner; }
    // Moves the viewer to another row (null: none); the same owner again changes nothing.
    void setViewerOwner(CBrowserAbstractItem* owner);
    // The window's value view; null once the window is gone.
    ValueView* valueView() const;
    Q_INVOKABLE QObject* ownerController() const;

    // The value shown: a script value or a descriptor, each copied and kept by the viewer for as
    // long as its value view shows it (a row may dispose of or replace its own value at any
    // time); the owned form takes the caller's descriptor over and leaves it null.
    void establishViewForOSAID(const COSAIDReader& value, bool changed);
    void establishViewForAEDesc(const AEDesc& value, const COSAComponentRef& component, bool changed);
    void establishViewForOwnedAEDesc(CAEDesc& value, const COSAComponentRef& component, bool changed);
    void setItemStateMap(CBrowserItemStateMap* map, const QString& path);
    void setEditable(bool editable);
    void clearChanged() {}
    void controllerNameChanged();
    Q_INVOKABLE QString displayName() const;

    QVariantMap saveState() const;
    void restoreState(const QVariantMap& state);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void closeWindow(QObject* sender);
    void doExecute(QObject* sender) { forward("doExecute", sender); }
    void doTrace(QObject* sender) { forward("doTrace", sender); }
    void doPause(QObject* sender) { forward("doPause", sender); }
    void doStop(QObject* sender) { forward("doStop", sender); }
    void doStepOver(QObject* sender) { forward("doStepOver", sender); }
    void doStepInto(QObject* sender) { forward("doStepInto", sender); }
    void doStepOut(QObject* sender) { forward("doStepOut", sender); }
    void doShowResultInViewer(QObject* sender) { forward("doShowResultInViewer", sender); }
    void doToggleDebugging(QObject* sender) { forward("doToggleDebugging", sender); }
    void doSetDefaultWindowSizeAndState(QObject* sender);
    void doResetDefaultWindowSizeAndState(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ValueViewer();
    void forward(const char* command, QObject* sender);
    void notifyWindowClosed();
    void showDesc(std::unique_ptr<CAEDesc> desc, const COSAComponentRef& component);

    std::weak_ptr<ValueViewer> mSelf;
    QPointer<ValueView> mValueView;
    CBrowserAbstractItem* mOwner = nullptr;
    QPointer<QObject> mOwnerController;
    // The descriptor the value view shows (the view keeps no copy of its own), and the
    // component it is shown with.
    std::unique_ptr<CAEDesc> mOwnedDesc;
    COSAComponentRef mComponent;
    bool mClosing = false;
};
