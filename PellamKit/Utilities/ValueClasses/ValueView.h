#pragma once
// ValueView: one value shown in its best form. The value is either a descriptor the caller
// keeps alive while it is shown (the view holds its type and data without copying them) or a
// script value of a scripting component. The view picks a page of its stack for it: text, an
// outline, a picture, a file panel or a placard with one message, and offers three display
// modes (best form, script source, Apple-event print form) with pretty printing of lists and
// records. It is the result pane of a script document (ResultView), and it fills the value
// area of viewer windows and error sheets.
//
// Main thread only. Every call into a scripting component or the Apple Event Manager made
// while a form is built runs under the process-wide scripting lock.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"

#include "AppKit/Validation.h"
#include "QVXTextEditor/TextDisplayOptions.h"

#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class AttributedString;
class BrowserView;
class CBrowserAbstractItem;
class CBrowserItemStateMap;
class COSAComponent;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVXPlacardView;
class QVXTextView;

// What a value view asks of the script document that shows it.
class ValueViewDocument {
public:
    virtual ~ValueViewDocument() = default;
    // The document as the outline's owner controller (debugger commands go there).
    virtual QObject* ownerController() = 0;
    // The script's text view, which takes the focus back from the result pane.
    virtual QWidget* scriptTextView() = 0;
    // Opens the document's result in a viewer window.
    virtual void doShowResultInViewer(QObject* sender) = 0;
};

// The type line: an optional 14-pixel image, then a text cut at its end when it is too long.
class ValueTypeLine : public QWidget {
    Q_OBJECT
public:
    explicit ValueTypeLine(QWidget* parent = nullptr);
    void setLine(const QImage& image, const QString& text);
    void clear() { setLine({}, {}); }
    QString text() const { return mText; }
    bool hasImage() const { return !mImage.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mImage;
    QString mText;
};

class ValueView : public QWidget, public AppKit::ItemValidation, public TextDisplayOptionsView {
    Q_OBJECT
public:
    enum DesiredView { kBestView = 0, kSourceView = 1, kAEPrintView = 2 };
    enum PathFormat { kHFSPath = 0, kPOSIXPath = 1, kFinderReference = 2 };
    // Images larger than this many pixels, or needing more memory than kMaximumImageBytes,
    // are not decoded.
    static constexpr int kMaximumImageSide = 16384;
    static constexpr int kMaximumImageMegabytes = 256;

    explicit ValueView(QWidget* parent = nullptr);
    ~ValueView() override;

    // An object specifier is shown as a row that explores the live object it names in its
    // running application. The explorer makes such rows; the program sets the maker when it
    // starts, and without one a specifier is shown as a plain value. The maker answers null
    // when the specifier names no application whose dictionary knows its class; else it sets
    // `application` to the application's file and `rooted` to a copy of the specifier as the
    // row addresses it.
    using SpecifierRowMaker = std::function<CBrowserAbstractItem*(
        BrowserView* view, const AEDesc& specifier, bool showAlerts, CFileSpec& application, CAEDesc& rooted)>;
    static void setSpecifierRowMaker(SpecifierRowMaker maker);

    virtual QString viewNibName() const { return QStringLiteral("ValueView"); }
    virtual QString emptyString() const;

    // --- Values ---------------------------------------------------------------------------------
    // Shows a descriptor the caller keeps alive and unchanged while it is shown; `component`
    // compiles and displays it (its instance is never closed by the view).
    void setAEDescValue(const CAEDescReader& value, const COSAComponent& component);
    // Shows a script value; with `ownsData` the view disposes of it when done.
    void setOSAIDValue(const COSAIDReader& value, bool ownsData);
    // Shows the empty placard and lets go of the value.
    void clear();
    const CAEDescReader& AEDescValue() const { return mAEDescValue; }
    const COSAIDReader& OSAIDValue() const { return mOSAIDValue; }
    CBrowserAbstractItem* owner() const { return mOwner; }

    // --- Context --------------------------------------------------------------------------------
    void setOwner(CBrowserAbstractItem* owner);
    void setModel(ValueViewDocument* document);
    ValueViewDocument* model() const { return mModel; }
    QObject* ownerController() const;
    void setItemStateMap(CBrowserItemStateMap* map, const QString& path);
    void controllerNameChanged();

    // --- Modes and options ----------------------------------------------------------------------
    int desiredView() const { return mDesiredView; }
    void setDesiredView(int mode);
    bool prettyPrint() const { return mPrettyPrint; }
    void setPrettyPrint(bool pretty);
    bool canPrettyPrint() const { return mCanPrettyPrint; }
    // Whether the value may be edited where it is shown: a view that is not editable locks the
    // rows of its outline, whatever value it shows.
    bool editable() const { return mEditable; }
    void setEditable(bool editable);
    // The pretty printing is the view's own; the other display options are its text view's.
    TextDisplayOptions displayOptions() const override;
    void setDisplayOptions(const TextDisplayOptions& options) override;
    bool wrapLines() const { return displayOptions().wrapLines; }
    void setWrapLines(bool wrap) { setDisplayOption(&TextDisplayOptions::wrapLines, wrap); }
    bool showTabStops() const { return displayOptions().showTabStops; }
    void setShowTabStops(bool show) { setDisplayOption(&TextDisplayOptions::showTabStops, show); }
    bool showSpaces() const { return displayOptions().showSpaces; }
    void setShowSpaces(bool show) { setDisplayOption(&TextDisplayOptions::showSpaces, show); }
    bool showInvisibles() const { return displayOptions().showInvisibles; }
    void setShowInvisibles(bool show) { setDisplayOption(&TextDisplayOptions::showInvisibles, show); }
    void setSmallControls(bool small);
    void makeKeyView();
    virtual void noResponderAvailable();
    QVariantMap saveState() const;
    void restoreState(const QVariantMap* state);

    // --- What is shown (for the document and for tests) ------------------------------------------
    // "text", "picture", "filespec", "browser" or "placard".
    QString currentPage() const;
    QString placardText() const;
    QString typeLineText() const;
    bool typeLineHasImage() const;
    QString displayedText() const;
    QImage displayedPicture() const;
    QString displayedPath() const;
    int pathFormat() const;
    void setPathFormat(int format);
    const CFileSpec& fileSpec() const { return mFileSpec; }
    BrowserView* browserView() const { return mBrowserView; }
    QVXTextView* textView() const { return mTextView; }
    QAbstractButton* modeButton(int mode) const;
    QCheckBox* prettyPrintCheckBox() const { return mPrettyPrintView; }
    QMenu* actionMenu() const { return mActionMenu; }

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void doShowBestView(QObject* sender);
    void doShowSourceView(QObject* sender);
    void doShowAEPrintView(QObject* sender);
    void doChangeDesiredView(QObject* sender);
    void doTogglePrettyPrint(QObject* sender);
    void doToggleWrapLines(QObject* sender);
    void doToggleShowSpaces(QObject* sender);
    void doToggleShowInvisibles(QObject* sender);
    void doToggleShowTabStops(QObject* sender);
    void doToggleShowLineNumbers(QObject*) {}
    void doToggleChevronSyntax(QObject*) {}
    void doShowDefinition(QObject* sender);
    void doRevealInFinder(QObject* sender);
    void doOpenExternally(QObject* sender);

protected:
    // Builds the controls; subclasses add theirs after calling it.
    virtual void setupView();
    // The strip of controls above the pages and the page stack, for subclasses' layouts.
    QWidget* controlStrip() const { return mControlStrip; }
    QStackedWidget* tabsView() const { return mTabsView; }
    void addActionMenuItem(const QString& title, const QString& action, QObject* target);
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ValueViewForms;

    // The type line is never squeezed narrower than this beside the controls.
    static constexpr int kNarrowestTypeLine = 110;
    void fitTypeLine();

    // Pages.
    bool showingText() const;
    bool showingBrowser() const;
    bool showingFileSpec() const;
    void selectPage(const QString& name);
    void makeTextView() { selectPage(QStringLiteral("text")); }
    void makePictureView() { selectPage(QStringLiteral("picture")); }
    void makeFileView() { selectPage(QStringLiteral("filespec")); }
    void makeBrowserView() { selectPage(QStringLiteral("browser")); }
    void showPlacard(const QString& text);
    void makeEmptyView();
    void makeUndefinedView();
    void makeMissingValueView();
    void makeRunOnlyScriptView();
    void makeCannotDisplayView();

    // Choosing a form.
    void displayAgain();
    void displayAEDesc(const CAEDescReader& desc);
    void displayOSAID(const COSAIDReader& value);
    void displayBestAEDesc(const CAEDescReader& desc);
    void displayBestOSAID(const COSAIDReader& value);

    // Text forms.
    void displayBestText(const CAEDescReader& desc, bool canPrettyPrint);
    void displayAttributedString(const AttributedString* text, bool canPrettyPrint);
    void displaySourceAEDesc(const CAEDescReader& desc, bool canPrettyPrint);
    void displaySourceOSAID(const COSAIDReader& value, bool canPrettyPrint);
    void displayAEPrint(const CAEDescReader& desc, bool canPrettyPrint);
    void setPrettyPrintEnabled(bool canPrettyPrint);
    void showType(DescType type);
    void showListCount(long count);
    void appleScriptFormattingDidChange();

    // Outline, object-reference, picture and file forms.
    void displayBrowserAEDesc(const CAEDescReader& desc);
    void displayBrowserOSAID(const COSAIDReader& value);
    void populateBrowserAEDesc(CAEDesc& desc, bool ownsValue);
    void populateBrowserAEDescView(const CAEDescReader& desc);
    void populateBrowserOSAID(const COSAIDReader& value);
    void populateBrowserOwnedOSAID(COSAID& value);
    void displayObjectSpecifier(const CAEDescReader& desc);
    void displayPicture(const CAEDescReader& desc);
    void displayFile(const CAEDescReader& desc);
    void showPath(const CFileSpec& file, int format);
    void setBrowserRoot(CBrowserAbstractItem* root);
    // An edit in the outline of a viewer is an edit of the row the viewer shows.
    void giveEditToOwner();

    // Commands.
    DescType definitionClassForValidation(QString& name) const;
    bool applicationForOpen(QString& applicationName) const;
    bool HasDesc() const;
    bool HasOSAID() const { return mOSAIDValue.GetOSAID() != kOSANullScript; }
    void disposeOwnedOSAID();
    // Holds the component instance the value is shown with (never closing it).
    void useComponent(ComponentInstance instance);

    // Controls.
    QWidget* mControlStrip = nullptr;
    QButtonGroup* mDesiredViewView = nullptr;
    QStackedWidget* mTabsView = nullptr;
    QVXTextView* mTextView = nullptr;
    ValueTypeLine* mTypeView = nullptr;
    QCheckBox* mPrettyPrintView = nullptr;
    BrowserView* mBrowserView = nullptr;
    QVXPlacardView* mPlacardView = nullptr;
    QScrollArea* mPictureScroll = nullptr;
    QLabel* mPictureView = nullptr;
    QLabel* mFSPathView = nullptr;
    QTabBar* mFSPathTabsView = nullptr;
    QLabel* mFSIconView = nullptr;
    QMenu* mActionMenu = nullptr;
    QToolButton* mActionButton = nullptr;

    bool mEditable = true;
    bool mPrettyPrint = true;
    bool mCanPrettyPrint = false;
    int mDesiredView = kBestView;
    CFileSpec mFileSpec;
    ValueViewDocument* mModel = nullptr;
    std::unique_ptr<COSAComponent> mComponent;
    CAEDescReader mAEDescValue;
    COSAIDReader mOSAIDValue;
    bool mOwnsOSAID = false;
    CBrowserAbstractItem* mOwner = nullptr;
    QImage mPicture;
    bool mSetUp = false;
};
