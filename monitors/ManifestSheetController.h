#pragma once
// The sheet that shows a script's manifest on its document's window: the script's file
// format, the applications it targets and the scripting additions it uses (each opening into
// the commands the script sends), and the events no dictionary defines. From it the user
// opens a dictionary, reveals an application or addition in the file manager, looks an event
// up on the web, and saves the manifest as an XML or text report. The controller owns the
// manifest and itself while the sheet is up, and goes when the sheet ends.

#include "monitors/Manifest.h"
#include "monitors/ManifestListModel.h"

#include "AppKit/Document.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QTableWidget>
#include <QTreeView>

#include <memory>

class QLabel;
class QPushButton;
class MonitoredDocument;
class ManifestSheetController;

// Return, Enter and Escape in any list end the sheet. The applications and additions lists
// show a ManifestListModel.
class ManifestOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit ManifestOutlineView(QWidget* parent = nullptr) : QTreeView(parent) {}
    void setController(ManifestSheetController* controller) { mController = controller; }
    ManifestSheetController* controller() const { return mController; }
    ManifestListModel* listModel() const { return qobject_cast<ManifestListModel*>(model()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ManifestSheetController* mController = nullptr;
};

class ManifestTableView : public QTableWidget {
    Q_OBJECT
public:
    explicit ManifestTableView(QWidget* parent = nullptr) : QTableWidget(parent) {}
    void setController(ManifestSheetController* controller) { mController = controller; }
    ManifestSheetController* controller() const { return mController; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ManifestSheetController* mController = nullptr;
};

class ManifestSheetController : public QObject {
    Q_OBJECT
public:
    ManifestSheetController();
    ~ManifestSheetController() override;

    // Takes the manifest over and shows the sheet on `window`.
    void showSheet(QWidget* window, MonitoredDocument* document, Manifest* manifest);

    // The localised name of a document's file format.
    static QString nameForScriptType(int scriptType);
    // The address at which the catalogue of scripting additions looks an event up.
    static QUrl findEventURL(const AppleEventSpec& event);
    // The suggested names of the two reports for a script called `scriptName`.
    static QString reportFileName(const QString& scriptName, bool xml);

    QDialog* sheet() const { return mSheet; }
    QLabel* formatText() const { return mFormatText; }
    ManifestOutlineView* applicationsList() const { return mApplicationsList; }
    ManifestOutlineView* osaxList() const { return mOSAXList; }
    ManifestTableView* eventsList() const { return mEventsList; }
    QPushButton* findEventButton() const { return mFindEventButton; }
    QPushButton* revealAppButton() const { return mRevealAppButton; }
    QPushButton* dictionaryAppButton() const { return mDictioanryAppButton; }
    QPushButton* revealOSAXButton() const { return mRevealOSAXButton; }
    QPushButton* dictionaryOSAXButton() const { return mDictionaryOSAXButton; }
    QPushButton* saveXMLButton() const { return mSaveXMLButton; }
    QPushButton* saveReportButton() const { return mSaveReportButton; }
    // The save dialog now shown on the sheet, if any.
    QFileDialog* savePanel() const { return mSavePanel; }

public slots:
    void doOK(QObject* sender = nullptr);
    void doSaveXML(QObject* sender = nullptr);
    void doSaveReport(QObject* sender = nullptr);
    void doFindEvent(QObject* sender = nullptr);
    void doGotoApplicationDefinition(QObject* sender = nullptr);
    void doFindApplication(QObject* sender = nullptr);
    void doGotoOSAXDictioary(QObject* sender = nullptr);
    void doFindOSAX(QObject* sender = nullptr);
    void doGotoMacScripter(QObject* sender = nullptr);
    void doHelp(QObject* sender = nullptr);

private:
    void outlineDoubleClicked(ManifestOutlineView* list, const QModelIndex& index);
    void openDictionary(ManifestOutlineView* list);
    void revealInFinder(ManifestOutlineView* list);
    void validateButtons();
    void runSavePanel(bool xml);
    void savePanelDidEnd(bool xml, int returnCode);
    QString scriptName() const;
    void sheetDidEnd(int returnCode);

    QPointer<QDialog> mSheet;
    QLabel* mFormatText = nullptr;
    ManifestTableView* mEventsList = nullptr;
    QPushButton* mFindEventButton = nullptr;
    ManifestOutlineView* mApplicationsList = nullptr;
    QPushButton* mRevealAppButton = nullptr;
    QPushButton* mDictioanryAppButton = nullptr;
    ManifestOutlineView* mOSAXList = nullptr;
    QPushButton* mRevealOSAXButton = nullptr;
    QPushButton* mDictionaryOSAXButton = nullptr;
    QPushButton* mSaveXMLButton = nullptr;
    QPushButton* mSaveReportButton = nullptr;
    QPointer<QFileDialog> mSavePanel;
    // The document, or null once it has gone.
    MonitoredDocument* document() const { return mDocumentObject ? mDocument : nullptr; }
    MonitoredDocument* mDocument = nullptr;
    QPointer<AppKit::Document> mDocumentObject;
    std::unique_ptr<Manifest> mManifest;
    bool mEnded = false;
};
