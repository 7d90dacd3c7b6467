#pragma once
// What the menu key tests share: the application object, a small main menu, and answering
// the modal alerts the code under test puts up.
#include "AppKit/MainMenu.h"
#include "MenuKeys/QVXMenuItemAdditions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace menukeystest {

using AppKit::AlternateKeyMask;
using AppKit::CommandKeyMask;
using AppKit::ControlKeyMask;
using AppKit::KeyEquivalent;
using AppKit::MenuItem;
using AppKit::ShiftKeyMask;

// File: New ⌘N, Open ⌘O, Open Recent > Clear Menu, Save ⌘S, Save As ⇧⌘S, Print ⌘P;
// Edit: Undo ⌘Z, Redo ⇧⌘Z, Delete (no key), Select All ⌘A.
struct SmallMenu {
    MenuItem* newItem;
    MenuItem* open;
    MenuItem* clearRecent;
    MenuItem* save;
    MenuItem* saveAs;
    MenuItem* print;
    MenuItem* undo;
    MenuItem* redo;
    MenuItem* clear;
    MenuItem* selectAll;
    QMenu* file;
    QMenu* recent;
};

inline SmallMenu BuildSmallMenu()
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    main.clear();
    SmallMenu m{};
    auto key = [](const char* k, std::uint32_t mask = CommandKeyMask) { return KeyEquivalent{QString::fromLatin1(k), mask}; };
    m.file = main.menu(QStringLiteral("File"));
    m.newItem = main.addItem(m.file, QStringLiteral("New"), QStringLiteral("newDocument:"), key("n"));
    m.open = main.addItem(m.file, QStringLiteral("Open…"), QStringLiteral("openDocument:"), key("o"));
    m.recent = main.addSubmenu(m.file, QStringLiteral("Open Recent"));
    m.clearRecent = main.addItem(m.recent, QStringLiteral("Clear Menu"), QStringLiteral("clearRecentDocuments:"));
    m.file->addSeparator();
    m.save = main.addItem(m.file, QStringLiteral("Save"), QStringLiteral("saveDocument:"), key("s"));
    m.saveAs = main.addItem(m.file, QStringLiteral("Save As…"), QStringLiteral("saveDocumentAs:"),
                            key("s", CommandKeyMask | ShiftKeyMask));
    m.print = main.addItem(m.file, QStringLiteral("Print…"), QStringLiteral("printDocument:"), key("p"));
    QMenu* edit = main.menu(QStringLiteral("Edit"));
    m.undo = main.addItem(edit, QStringLiteral("Undo"), QStringLiteral("undo:"), key("z"));
    m.redo = main.addItem(edit, QStringLiteral("Redo"), QStringLiteral("redo:"), key("z", CommandKeyMask | ShiftKeyMask));
    m.clear = main.addItem(edit, QStringLiteral("Delete"), QStringLiteral("clear:"));
    m.selectAll = main.addItem(edit, QStringLiteral("Select All"), QStringLiteral("selectAll:"), key("a"));
    return m;
}

// The modal alerts answered by AnswerAlerts, with the text they showed.
struct AnsweredAlert {
    QString message;
    QString informative;
};

// Answers every application-modal message box that comes up while the object lives by
// clicking the button titled `button`.
class AlertAnswerer : public QObject {
public:
    explicit AlertAnswerer(QString button) : m_button(std::move(button))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { answer(); });
        m_timer.start();
    }
    const QList<AnsweredAlert>& answered() const { return m_answered; }

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == m_button) {
                m_answered.append({box->text(), box->informativeText()});
                button->click();
                return;
            }
        }
    }

    QString m_button;
    QTimer m_timer;
    QList<AnsweredAlert> m_answered;
};

}  // namespace menukeystest
