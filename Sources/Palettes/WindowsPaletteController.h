#pragma once
// The Windows palette: an inspector panel that lists the program's document windows sorted by
// title the way the file browser sorts names, each with its icon, a bullet when edited and a
// badge for a running, paused or recording script, with Run, Stop, Save, Print and Close for
// the selected window, a context menu (reveal the file, hide or show the icons) and the file's
// path as tool tip. At most one controller exists.
#include "QVXInspectors/QVXInspector.h"

#include "AppKit/Validation.h"
#include "Foundation/NotificationCenter.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

class QPushButton;
class WindowsPaletteWindow;
class WindowsTableView;

// The table's rows: one per listed window; the text and the badge are made while a row is
// shown.
class WindowsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit WindowsTableModel(WindowsTableView* table);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void reload();
    void refreshRow(int row);

private:
    WindowsTableView* mTable;
};

class WindowsTableView : public QTableView, public AppKit::ItemValidation {
    Q_OBJECT
public:
    // Reads "PrefShowWindowsPaletteIcons", applies "PrefInspectorFont" and follows its changes.
    explicit WindowsTableView(QWidget* parent = nullptr);
    ~WindowsTableView() override;

    // The list the table shows; the controller owns it.
    void setWindows(const QList<QPointer<WindowsPaletteWindow>>* windows);
    const QList<QPointer<WindowsPaletteWindow>>& windows() const;
    WindowsPaletteWindow* selectedWindow() const;
    int selectedRow() const;
    void selectRow(int row);

    bool showIcons() const { return mShowIcons; }
    // A change is kept under "PrefShowWindowsPaletteIcons".
    void setShowIcons(bool show);

    void reloadData();
    void refreshRow(int row);
    void setupCellFont();

    // What a row shows: the text ("• " before the title of an edited window), the icon (with
    // icons on) and the badge image's name (with icons on, by the run state; empty for none).
    QString rowText(int row) const;
    QImage rowIcon(int row) const;
    QString rowBadgeName(int row) const;
    // The file path with the home folder as "~"; empty without a file or with tool tips off.
    QString rowToolTip(int row) const;

    // The context menu for a row (selecting it first); the caller shows it.
    QMenu* menuForRow(int row);
    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void doToggleHideIcons(QObject* sender);
    void doRevealInFinder(QObject* sender);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const QList<QPointer<WindowsPaletteWindow>>* mWindows = nullptr;
    WindowsTableModel* mModel = nullptr;
    bool mShowIcons = true;
    Foundation::ObserverToken mFontObserver;
};

class WindowsPaletteController : public QVXInspectorPanel {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "WindowsPalette";

    WindowsPaletteController();
    ~WindowsPaletteController() override;

    // The single instance, or null.
    static WindowsPaletteController* inspector();

    QString identifier() const override { return QString::fromLatin1(kIdentifier); }
    QString title() const override { return tr("Windows"); }
    QWidget* view() override;
    int minimumHeight() const override { return 200; }
    QMenu* actionMenu() override;
    QWidget* actionTargetView() override;

    WindowsTableView* windowsView() const { return mWindowsView; }
    QPushButton* runButton() const { return mRun; }
    QPushButton* stopButton() const { return mStop; }
    QPushButton* saveButton() const { return mSave; }
    QPushButton* printButton() const { return mPrint; }
    QPushButton* closeButton() const { return mClose; }

    // {"showIcons": bool} under "windowsInspector", and back.
    void saveState();
    void restoreState();

public slots:
    void selectionChanged(QObject* sender = nullptr);
    void openSelection(QObject* sender = nullptr);
    void doRun(QObject* sender);
    void doStop(QObject* sender);
    void doSave(QObject* sender);
    void doPrint(QObject* sender);
    void doClose(QObject* sender);

private:
    void windowDidAppear(const Foundation::Notification& notification);
    void windowDidDisappear(const Foundation::Notification& notification);
    void windowNeedsRefresh(const Foundation::Notification& notification);
    void sortWindows();
    int indexOfWindow(const void* window) const;

    QPointer<QWidget> mContentView;
    WindowsTableView* mWindowsView = nullptr;
    QPushButton* mRun = nullptr;
    QPushButton* mClose = nullptr;
    QPushButton* mPrint = nullptr;
    QPushButton* mSave = nullptr;
    QPushButton* mStop = nullptr;
    QMenu* mActionMenu = nullptr;
    QList<QPointer<WindowsPaletteWindow>> mWindows;
};
