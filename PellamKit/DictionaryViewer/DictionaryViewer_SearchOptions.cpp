// DictionaryViewer: the search field's options menu. Its items carry their option bit as their
// tag and send doChangeSearchOptions: to the pane, which checks them when the menu opens.
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "PellamKit/DictionaryViewer/DictionarySearchOptions.h"

#include "AppKit/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A magnifier with a small arrow below its handle: the field has a menu.
QIcon SearchMenuIcon(const QPalette& palette)
{
    // The bitmap holds 44 by 32 device pixels at a ratio of 2, so the drawing below works in 22 by
    // 16 logical units. It has to be filled first, since a new pixmap's contents are undefined.
    QPixmap pixmap(QSize(22, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::Text);
    painter.setPen(QPen(ink, 1.6));
    painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9.6, 9.6), QPointF(13, 13));
    QPainterPath arrow;
    arrow.moveTo(15, 9);
    arrow.lineTo(20, 9);
    arrow.lineTo(17.5, 12);
    arrow.closeSubpath();
    painter.fillPath(arrow, ink);
    return QIcon(pixmap);
}

}  // namespace

// The groups follow the order of the menu, and each option is one bit of the pane's search flags.
// The default 0x2F7F is 0x7F (the first group) plus 0xF00 (the second) plus 0x2000, "Contains".
// The bits of the third group are the ones that kMatchModeMask covers, so a new bit for a kind or
// a field must stay below 0x1000. The table is built on the first call and the reference stays
// good afterwards.
const std::vector<std::vector<DictionarySearchOption>>& DictionarySearchOptionGroups()
{
    static const std::vector<std::vector<DictionarySearchOption>> groups = {
        {{0x1, "Suites"},
         {0x2, "Classes"},
         {0x4, "Events"},
         {0x8, "Commands"},
         {0x10, "Value Types"},
         {0x20, "Records"},
         {0x40, "Enumerations"}},
        {{0x100, "Names"}, {0x200, "Descriptions"}, {0x400, "Synonyms"}, {0x800, "Codes"}},
        {{0x1000, "Exact Match"}, {0x2000, "Contains"}, {0x4000, "Begins With"}, {0x8000, "Ends With"}},
    };
    return groups;
}

// The search field must exist before this runs: it is the parent of the menu and carries the
// action that opens it. When the field is destroyed the menu goes too, and the guarded pointer
// becomes null.
void DictionaryViewer::installSearchOptionsMenu()
{
    mSearchOptionsMenu = new QMenu(mTBSearchField);
    mSearchOptionsMenu->setObjectName(QStringLiteral("searchOptionsMenu"));
    bool first = true;
    for (const auto& group : DictionarySearchOptionGroups()) {
        if (!first)
            mSearchOptionsMenu->addSeparator();
        first = false;
        for (const DictionarySearchOption& option : group) {
            auto* item = new AppKit::MenuItem(tr(option.title), QStringLiteral("doChangeSearchOptions:"), {},
                                              mSearchOptionsMenu);
            item->setTag(int(option.bit));
            item->setTarget(this);
            item->setCheckable(true);
            mSearchOptionsMenu->addAction(item);
        }
    }
    AppKit::MainMenu::watchMenu(mSearchOptionsMenu);
    QAction* opener = mTBSearchField->addAction(SearchMenuIcon(mTBSearchField->palette()), QLineEdit::LeadingPosition);
    opener->setObjectName(QStringLiteral("searchOptions"));
    opener->setToolTip(tr("Search Options"));
    connect(opener, &QAction::triggered, this, [this] {
        // The menu drops from the field's lower left corner, and popup() returns without waiting
        // for a choice.
        if (mSearchOptionsMenu && mTBSearchField)
            mSearchOptionsMenu->popup(mTBSearchField->mapToGlobal(QPoint(0, mTBSearchField->height())));
    });
}

QMenu* DictionaryViewer::searchOptionsMenu()
{
    // window() comes first so that the pointer is read only after it has run; the result may still
    // be null.
    window();
    return mSearchOptionsMenu;
}
