#pragma once
// The sheet that lists the resources a document's runs left open (files opened for access,
// transactions, dialogs of scripting additions) and closes, aborts or forgets them. It edits
// the document's tracker list directly and keeps no copy; the document shows it only while
// no run of its script goes on. The controller owns itself while the sheet is up and goes
// when the sheet ends.

#include "monitors/Closures.h"

#include "AppKit/Document.h"

#include <QDialog>
#include <QPointer>
#include <QTableWidget>

class QPushButton;
class MonitoredDocument;
class ClosuresSheetController;

// The list: Return and Enter close everything, Escape cancels.
class ClosuresTableView : public QTableWidget {
    Q_OBJECT
public:
    explicit ClosuresTableView(QWidget* parent = nullptr) : QTableWidget(parent) {}
    void setController(ClosuresSheetController* controller) { mController = controller; }
    ClosuresSheetController* controller() const { return mController; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ClosuresSheetController* mController = nullptr;
};

class ClosuresSheetController : public QObject {
    Q_OBJECT
public:
    ClosuresSheetController();
    ~ClosuresSheetController() override;

    // Shows the sheet on `window` for the document's resources.
    void showSheet(QWidget* window, MonitoredDocument* document);

    QDialog* sheet() const { return mSheet; }
    ClosuresTableView* closuresView() const { return mClosuresView; }
    QPushButton* abortButton() const { return mAbortButton; }
    QPushButton* closeButton() const { return mCloseButton; }
    QPushButton* closeAllButton() const { return mCloseAllButton; }
    QPushButton* forgetButton() const { return mForgetButton; }
    QPushButton* cancelButton() const { return mCancelButton; }

    // The two lines of a row: the kind's name and what was opened (when there is something).
    QString rowText(int row) const;

public slots:
    void doCloseClosure(QObject* sender = nullptr);
    void doAbortClosure(QObject* sender = nullptr);
    void doCloseAll(QObject* sender = nullptr);
    void doForgetClosure(QObject* sender = nullptr);
    void doCancel(QObject* sender = nullptr);
    void doHelp(QObject* sender = nullptr);
    void validateButtons();

private:
    Closures::InstanceList* instances() const;
    std::shared_ptr<ClosureInstance> instanceAt(int row) const;
    // The display form of what the entry names, made by the document's component.
    QString displayText(const ClosureInstance& instance) const;
    // Sends the closing (or aborting) event of the entry and waits for the target's answer.
    void sendClosingEvent(const ClosureInstance& instance, bool abort, class SProgressDialog& progress);
    void closeOrAbort(bool abort);
    void reloadTable(int preferredRow);
    void sheetDidEnd(int returnCode);

    QPointer<QDialog> mSheet;
    QPushButton* mAbortButton = nullptr;
    QPushButton* mCancelButton = nullptr;
    QPushButton* mCloseAllButton = nullptr;
    QPushButton* mCloseButton = nullptr;
    ClosuresTableView* mClosuresView = nullptr;
    QPushButton* mForgetButton = nullptr;
    QPushButton* mHelpButton = nullptr;
    // The document, or null once it has gone.
    MonitoredDocument* document() const { return mDocumentObject ? mDocument : nullptr; }
    MonitoredDocument* mDocument = nullptr;
    QPointer<AppKit::Document> mDocumentObject;
    bool mEnded = false;
};
