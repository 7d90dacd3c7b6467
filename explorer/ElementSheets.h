#pragma once
// The sheets that choose how an element list addresses its elements: by index, by a range of
// indexes, by name (from the names the application gives) or by unique ID (from its IDs, or
// an expression the scripting component evaluates). Each is a window-modal dialog on the
// outline's window; it applies the new access form only when the user confirms, and closes
// itself, applying nothing, when the application terminates. The dialog deletes itself when
// it ends.

#include "PellamKit/Utilities/BrowserClasses/CBrowserAbstractItem.h"

#include "MacToolboxLib/CAEDesc.h"

#include <QDialog>
#include <QPointer>

class CClassElementsItem;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

class DictSheetController : public QDialog {
    Q_OBJECT
public:
    // Fills the sheet from the row and shows it on `window`.
    virtual void showSheet(QWidget* window, CClassElementsItem* row);
    ~DictSheetController() override;

    QLabel* classNameLabel() const { return mClassName; }
    QLabel* warningLabel() const { return mWarning; }

protected:
    explicit DictSheetController(const QString& title);
    // The row, or null when it has gone meanwhile.
    CClassElementsItem* row() const;
    // Adds the form's own fields below the class name; called once.
    virtual void buildFields() = 0;
    virtual void fill() = 0;
    virtual bool supported() const = 0;
    void applicationTerminating();

    QLabel* mClassName = nullptr;
    QLabel* mWarning = nullptr;
    class QVBoxLayout* mFields = nullptr;

private:
    BrowserViewNodeRef mNode;   // answers null once the row is gone
    bool mBuilt = false;
};

class DictIndexSheetController : public DictSheetController {
    Q_OBJECT
public:
    DictIndexSheetController();
    QSpinBox* indexField() const { return mIndex; }
    QLabel* maxIndexLabel() const { return mMaxIndex; }
    void accept() override;

protected:
    void buildFields() override;
    void fill() override;
    bool supported() const override;

private:
    QSpinBox* mIndex = nullptr;
    QLabel* mMaxIndex = nullptr;
};

class DictRangeSheetController : public DictSheetController {
    Q_OBJECT
public:
    DictRangeSheetController();
    QSpinBox* loIndexField() const { return mLoIndex; }
    QSpinBox* hiIndexField() const { return mHiIndex; }
    void accept() override;

protected:
    void buildFields() override;
    void fill() override;
    bool supported() const override;

private:
    QSpinBox* mLoIndex = nullptr;
    QSpinBox* mHiIndex = nullptr;
    QLabel* mMaxIndex = nullptr;
};

class DictNameSheetController : public DictSheetController {
    Q_OBJECT
public:
    DictNameSheetController();
    QLineEdit* nameField() const { return mName; }
    QListWidget* namesTable() const { return mNames; }
    void accept() override;

protected:
    void buildFields() override;
    void fill() override;
    bool supported() const override;

private:
    QLineEdit* mName = nullptr;
    QListWidget* mNames = nullptr;
    CAEDesc mNamesList;
};

class DictIDSheetController : public DictSheetController {
    Q_OBJECT
public:
    DictIDSheetController();
    QLineEdit* idField() const { return mID; }
    QListWidget* idsTable() const { return mIDs; }
    // Evaluates the ID expression once and, when it gives a value, applies it and ends the
    // sheet; a failure is alerted and the sheet stays open.
    void accept() override;

protected:
    void buildFields() override;
    void fill() override;
    bool supported() const override;

private:
    QString SourceText(const AEDesc& value) const;

    QLineEdit* mID = nullptr;
    QListWidget* mIDs = nullptr;
    CAEDesc mIDList;
};
