#include "AppKit/Sheets.h"
#include "AppKit/Alert.h"

#include "AppKit/Exceptions.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <deque>

namespace AppKit {
namespace {

struct PendingSheet {
    QPointer<QDialog> sheet;
    SheetCompletion didEnd;
};

// Per top-level window: the sheet shown and those waiting for it to end.
struct WindowSheets {
    QPointer<QDialog> shown;
    std::deque<PendingSheet> waiting;
};

QHash<QWidget*, WindowSheets>& sheetsByWindow()
{
    static QHash<QWidget*, WindowSheets> table;
    return table;
}

void showNext(QWidget* window);

// A sheet hangs from the top of its window's content area (below any menu bar), centred
// across the window.
void placeBelowTitleBar(QWidget* window, QDialog* sheet)
{
    sheet->adjustSize();
    int top = 0;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget() && main->menuWidget()->isVisible())
        top = main->menuWidget()->geometry().bottom() + 1;
    const QPoint origin = window->mapToGlobal(QPoint(0, top));
    QPoint position(origin.x() + (window->width() - sheet->width()) / 2, origin.y());
    // A sheet wider than a window near the screen's edge would run off it: it stays on the
    // screen the window is on, its left edge first.
    if (const QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        position.setX(std::max(available.left(), std::min(position.x(), available.right() + 1 - sheet->width())));
        position.setY(std::max(available.top(), std::min(position.y(), available.bottom() + 1 - sheet->height())));
    }
    sheet->move(position);
}

void present(QWidget* window, QDialog* sheet, SheetCompletion didEnd)
{
    sheetsByWindow()[window].shown = sheet;
    sheet->setParent(window, sheet->windowFlags() | Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    QObject::disconnect(sheet, &QDialog::finished, nullptr, nullptr);
    QPointer<QWidget> guardedWindow(window);
    QObject::connect(sheet, &QDialog::finished, sheet,
                     [window, guardedWindow, sheet, didEnd = std::move(didEnd)](int code) {
                         QObject::disconnect(sheet, &QDialog::finished, nullptr, nullptr);
                         auto& table = sheetsByWindow();
                         auto it = table.find(window);
                         if (it != table.end() && it->shown == sheet)
                             it->shown = nullptr;
                         // The keys go back to the window the sheet hung from. A window manager
                         // may hand them to another window instead, as it does when that window
                         // is a panel (a tool window it never gives the focus to by itself).
                         if (QWidget* active = QApplication::activeWindow(); guardedWindow && (!active || active == sheet))
                             guardedWindow->activateWindow();
                         if (didEnd)
                             CatchAtBoundary("sheet completion", [&] { didEnd(code); });
                         if (guardedWindow)
                             showNext(window);
                         else
                             table.remove(window);
                     },
                     Qt::SingleShotConnection);
    if (!window->property("AppKitSheetsWatched").toBool()) {
        window->setProperty("AppKitSheetsWatched", true);
        QObject::connect(window, &QObject::destroyed, window, [window] { sheetsByWindow().remove(window); });
    }
    placeBelowTitleBar(window, sheet);
    const QSize placedSize = sheet->size();
    sheet->open();
    // A panel that fills in its controls as it shows (the print panel adds its printers and the
    // file to print to) asks for more room only then: it is sized and centred again.
    if (sheet->size() != placedSize || sheet->sizeHint().expandedTo(placedSize) != placedSize)
        placeBelowTitleBar(window, sheet);
}

void showNext(QWidget* window)
{
    auto& table = sheetsByWindow();
    auto it = table.find(window);
    if (it == table.end())
        return;
    while (!it->shown && !it->waiting.empty()) {
        PendingSheet next = std::move(it->waiting.front());
        it->waiting.pop_front();
        if (next.sheet) {
            present(window, next.sheet, std::move(next.didEnd));
            return;
        }
    }
    if (!it->shown && it->waiting.empty())
        table.erase(it);
}

}  // namespace

void BeginSheet(QDialog* sheet, QWidget* window, SheetCompletion didEnd)
{
    AK_ASSERT(sheet, "platform/AppKit/Sheets");
    if (!window) {
        // A modal run deletes a dialog that deletes itself on close as soon as it ends, before
        // the completion could read the panel's answer: it lives until the completion is done.
        struct DeleteAfterCompletion {
            QPointer<QDialog> dialog;
            ~DeleteAfterCompletion()
            {
                if (dialog)
                    dialog->deleteLater();
            }
        } cleanup{sheet->testAttribute(Qt::WA_DeleteOnClose) ? sheet : nullptr};
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        const int code = RunModal(sheet);
        if (didEnd)
            didEnd(code);
        return;
    }
    window = window->window();
    auto& entry = sheetsByWindow()[window];
    if (entry.shown && entry.shown != sheet) {
        entry.waiting.push_back({sheet, std::move(didEnd)});
        return;
    }
    present(window, sheet, std::move(didEnd));
}

void EndSheet(QDialog* sheet, int returnCode)
{
    if (!sheet)
        return;
    for (auto it = sheetsByWindow().begin(); it != sheetsByWindow().end(); ++it) {
        for (auto pending = it->waiting.begin(); pending != it->waiting.end(); ++pending) {
            if (pending->sheet == sheet) {
                SheetCompletion didEnd = std::move(pending->didEnd);
                it->waiting.erase(pending);
                if (didEnd)
                    didEnd(returnCode);
                return;
            }
        }
    }
    sheet->done(returnCode);
}

QDialog* AttachedSheet(QWidget* window)
{
    if (!window)
        return nullptr;
    auto it = sheetsByWindow().constFind(window->window());
    return it == sheetsByWindow().constEnd() ? nullptr : it->shown.data();
}

int RunModal(QDialog* dialog, const QString& question)
{
    if (Alert::RequestScope::refuses(question.isEmpty() ? dialog->windowTitle() : question))
        return QDialog::Rejected;
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog->exec();
}

}  // namespace AppKit
