#pragma once
// QVXFindEngine: the one find-and-replace engine of the process. It finds and replaces text in
// the kit's text view that has the focus in the main window (the script text view included),
// keeps the find string (shared with other programs on this platform layer through the find
// pasteboard when "PrefFindSharedFindText" is on), the replace string and the search options,
// and searches either with its own scanner (plain text, ignore case and whole word) or with
// ICU regular expressions. It is also the controller of the find panel "QVXFind" and the
// receiver of the find commands of the menu bar.
//
// Regular expressions run under ICU's time and stack limits: a pattern that would take too
// long (catastrophic backtracking) stops, shows an alert and finds nothing, so the interface
// never freezes. Compiled patterns are kept per (pattern, flags).
//
// Positions count UTF-16 code units. Main thread only.

#include "AppKit/TextRange.h"
#include "AppKit/Validation.h"
#include "AppKit/Window.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTextBrowser;
class QVXTextView;
struct URegularExpression;

namespace AppKit {
class Panel;
}

// Notifications the engine posts, with itself as object and no user info.
inline const QString QVXFindEngineFindStringChanged = QStringLiteral("QVXFindEngineFindStringChanged");
inline const QString QVXFindEngineReplaceStringChanged = QStringLiteral("QVXFindEngineReplaceStringChanged");

class QVXFindEngine : public QObject, public AppKit::ItemValidation {
    Q_OBJECT
public:
    QVXFindEngine();
    ~QVXFindEngine() override;

    // The engine, made on first use.
    static QVXFindEngine* sharedFindEngine();
    static void initializePreferences();
    // The alert text for an ICU error name, or a null string when it has none.
    static QString ICUExceptionDescription(const QString& errorName);

    // The text view to search: the kit's text view that has the focus in the main window
    // (or the window that was main last); null when there is none.
    QVXTextView* findTarget() const;
    // The rich-text page to search when there is no text view: the first QTextBrowser from
    // the main window's first responder up (the dictionary viewer's pages), else what the
    // window controller answers to the invokable qvxFindEngineWebTarget(); null when none.
    QTextBrowser* findWebTarget() const;
    // Searches the page for the find string (ignore case and wrap as set; whole word and
    // regular expressions do not apply) and selects the match.
    bool findNextWeb(QTextBrowser* page);
    bool findPrevWeb(QTextBrowser* page);

    void saveFindString(const QString& string);
    QString loadFindString() const;
    QString replaceString() const { return mReplaceString; }
    void setReplaceString(const QString& string) { mReplaceString = string; }

    void resetFind(QVXTextView* target);
    bool findNext(QVXTextView* target, bool showSelection, bool searchFromTop);
    bool findPrev(QVXTextView* target, bool showSelection, bool searchFromBottom);
    bool findNextText(QVXTextView* target, qint32 from, qint32* start, qint32* end);
    bool findPrevText(QVXTextView* target, qint32 from, qint32* start, qint32* end);
    bool findNextRegEx(QVXTextView* target, qint32 from, qint32* start, qint32* end);
    bool findPrevRegEx(QVXTextView* target, qint32 from, qint32* start, qint32* end);
    // Replaces the target's selection; with regular expressions the selection must be one
    // whole match of the pattern (its groups fill the replacement).
    bool replaceText();

    // Histories, most recent first, without duplicates.
    void addToFindHistory(const QString& string);
    void addToReplaceHistory(const QString& string);
    QStringList findHistory() const { return mFindHistory; }
    QStringList replaceHistory() const { return mReplaceHistory; }

    // The panel (null until first shown) and its controls, for the program and its tests.
    AppKit::Panel* panel() const { return mWindow; }
    QComboBox* findField() const { return mFindStringView; }
    QComboBox* replaceField() const { return mReplaceStringView; }
    QCheckBox* ignoreCaseBox() const { return mIgnoreCaseView; }
    QCheckBox* wrapAroundBox() const { return mWrapAroundView; }
    QCheckBox* entireWordBox() const { return mEntireWordView; }
    QCheckBox* regExBox() const { return mRegExView; }
    QCheckBox* autoCloseBox() const { return mAutoClose; }
    QPushButton* findNextButton() const { return mFindAgainButton; }
    QPushButton* findPrevButton() const { return mFindAgainPrevButton; }
    QPushButton* findFirstButton() const { return mFindFirstButton; }
    QPushButton* findLastButton() const { return mFindLastButton; }
    QPushButton* replaceButton() const { return mReplaceButton; }
    QPushButton* replaceAndFindButton() const { return mReplaceAndFindButton; }
    QPushButton* replaceAllButton() const { return mReplaceAllButton; }

    void populateControls();
    void rebuildTooltips();

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override { return validateMenuItem(item); }

public slots:
    // Menu commands.
    void doFind(QObject* sender = nullptr);
    void doFindAgainForward(QObject* sender = nullptr);
    void doFindAgainBackward(QObject* sender = nullptr);
    void doFindSelectionForward(QObject* sender = nullptr);
    void doFindSelectionBackward(QObject* sender = nullptr);
    void doEnterSearchString(QObject* sender = nullptr);
    void doEnterReplaceString(QObject* sender = nullptr);
    void doReplace(QObject* sender = nullptr);
    void doReplaceAndFindAgainForward(QObject* sender = nullptr);
    void doReplaceAndFindAgainBackward(QObject* sender = nullptr);
    void doReplaceAll(QObject* sender = nullptr);
    void doJumpToSelection(QObject* sender = nullptr);
    void undo(QObject* sender = nullptr);
    void redo(QObject* sender = nullptr);
    // Panel actions.
    void doPanelFindAgainForward(QObject* sender = nullptr);
    void doPanelFindAgainBackward(QObject* sender = nullptr);
    void doPanelReplace(QObject* sender = nullptr);
    void doPanelReplaceAndFind(QObject* sender = nullptr);
    void doPanelReplaceAll(QObject* sender = nullptr);
    // The help page about finding and replacing.
    void doHelp(QObject* sender = nullptr);
    void doChanged(QObject* sender = nullptr);

private:
    struct Match {
        qint32 start = -1;
        qint32 end = -1;
    };
    // A compiled pattern, cloned from the cache; null after an error (alert shown).
    URegularExpression* compile(const QString& pattern, quint32 flags);
    // Shows the alert for an ICU failure; the offset selects the character before it in the
    // find field (negative: none).
    void showRegexError(const QString& errorName, int offset);
    void buildPanel();
    void findFieldEdited(const QString& text);
    void replaceFieldEdited(const QString& text);
    // After a search from a button, the find field takes the keys again (a moment later, once
    // the click is over), its text selected, so typing goes on there.
    void returnFocusToFindField();
    bool shiftHeld() const;
    bool searchOnce(QVXTextView* target, bool forward, bool showSelection, bool fromEdge);
    // Replace All forward from the selection's start, in one edit of the view.
    void replaceAllForward(QVXTextView* target, AppKit::TextRange selection);
    bool searchWeb(QTextBrowser* page, bool forward);

    // ---- Backward Replace All, batched
    // The backward scanners over a given text (the view's own ones read the view's text).
    bool findPrevTextIn(const QString& text, qint32 from, qint32* start, qint32* end);
    bool findPrevRegExIn(const QString& text, qint32 from, qint32* start, qint32* end);
    // The non-empty matches of one forward pass over `text` that end at or before `from`, in
    // order; a failing pattern is reported and ends the command (RegexFailure).
    std::vector<AppKit::TextRange> regexMatchesBefore(const QString& text, qint32 from, const QString& pattern,
                                                      quint32 flags);
    // Replace All backward from the selection's end, in one edit of the view.
    void replaceAllBackward(QVXTextView* target, AppKit::TextRange selection);

    QPointer<AppKit::Panel> mWindow;
    QComboBox* mFindStringView = nullptr;
    QComboBox* mReplaceStringView = nullptr;
    QCheckBox* mIgnoreCaseView = nullptr;
    QCheckBox* mWrapAroundView = nullptr;
    QCheckBox* mEntireWordView = nullptr;
    QCheckBox* mRegExView = nullptr;
    QPushButton* mFindAgainButton = nullptr;
    QPushButton* mFindAgainPrevButton = nullptr;
    QPushButton* mFindFirstButton = nullptr;
    QPushButton* mFindLastButton = nullptr;
    QPushButton* mReplaceButton = nullptr;
    QPushButton* mReplaceAndFindButton = nullptr;
    QPushButton* mReplaceAllButton = nullptr;
    QCheckBox* mAutoClose = nullptr;
    QPointer<QWidget> mMainWindow;
    QString mReplaceString;
    bool mHasWrappedSearch = false;
    qint32 mInitialSearchStart = -1;
    qint32 mInitialSearchEnd = -1;
    QStringList mFindHistory;
    QStringList mReplaceHistory;
    // The last regular-expression match: its pattern and flags, and the text it was found in.
    bool mHasRXMatch = false;
    QString mRXPattern;
    quint32 mRXFlags = 0;
    bool mUpdatingControls = false;
    QHash<QPair<QString, quint32>, URegularExpression*> mPatternCache;
};
