#pragma once
// TLOSAScriptNavBarView: the thin bar above the panes of a script editor. At its left a pop-up
// chooses the script's language (doChangeLanguage: goes up the responder chain, the bar as
// sender: its language() is the choice); the rest is the table-of-contents pop-up, whose face
// shows where the selection of the focused pane is: "line:column", the selection's length,
// and the name and icon of the handler or other entry that holds it. With a table of
// contents the location follows 0.3 seconds after the first selection change of a burst;
// without one at once. The menu is built when the user presses the pop-up. The visibility is
// kept under "showTextNavBar".

#include "Views/BarViews/QVXHBarView.h"

#include "AppKit/Validation.h"
#include "Foundation/NotificationCenter.h"

#include <QPointer>

class COSALanguage;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class TLOSAScriptTextView;
class TLOSAScriptView;

class TLOSAScriptNavBarView : public QVXHBarView, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit TLOSAScriptNavBarView(QWidget* parent = nullptr);
    ~TLOSAScriptNavBarView() override;

    bool positionBarAtTop() const override { return true; }
    QString barDefaultsKey() const override { return QStringLiteral("showTextNavBar"); }
    double barHeight() const override { return 17; }

    TLOSAScriptView* editorView() const { return mEditorView; }
    void setEditorView(TLOSAScriptView* editorView);
    TLOSAScriptTextView* currentTextView() const { return mCurrentTextView; }
    void setCurrentTextView(TLOSAScriptTextView* textView);

    COSALanguage* language() const;
    void setLanguage(COSALanguage* language);

    void setContentView(QWidget* view) override;
    void setBarVisible(bool visible) override;

    // The location text as shown, its icon, and whether an update is pending.
    QString locationText() const;
    bool locationShowsIcon() const;
    bool locationUpdatePending() const { return mLocationTimer != nullptr; }
    QComboBox* languageMenu() const { return mLanguageMenu; }
    QToolButton* tocMenu() const { return mTOCMenu; }
    // Fills the table-of-contents menu as a press on the pop-up does.
    void rebuildTOCMenu(Qt::KeyboardModifiers modifiers);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;

public slots:
    void doToggleNavBar(QObject* sender = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupViews();
    void fillLanguages();
    void followContent();
    void textViewDidChangeSelection();
    void updateTOCLocation();
    void cancelLocationUpdate();

    QToolButton* mTOCMenu = nullptr;
    QLabel* mTOCStatus = nullptr;
    QLabel* mTOCIcon = nullptr;
    QLabel* mTOCName = nullptr;
    QComboBox* mLanguageMenu = nullptr;
    QTimer* mLocationTimer = nullptr;
    QPointer<TLOSAScriptView> mEditorView;
    QPointer<TLOSAScriptTextView> mCurrentTextView;
    QList<QMetaObject::Connection> mSelectionConnections;
    Foundation::ObserverToken mLanguageObserver;
    Foundation::ObserverToken mFocusObserver;
};
