#pragma once
// Answers the program's modal alerts as a user would, recording what each one said.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace testsupport {

// A panel that came up: its texts and buttons.
struct PanelSeen {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// While alive, answers every application-modal message box by pressing the button titled
// `press` (the first button when no such button exists), recording what it saw.
class PanelAnswerer {
public:
    explicit PanelAnswerer(QString press) : m_press(std::move(press))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    std::vector<PanelSeen> seen;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->windowModality() != Qt::ApplicationModal || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        PanelSeen panel{box->text(), box->informativeText(), {}, box->icon()};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            panel.buttons.append(button->text());
            if (button->text() == m_press)
                chosen = button;
        }
        seen.push_back(panel);
        if (!chosen && !box->buttons().isEmpty())
            chosen = box->buttons().first();
        if (chosen)
            chosen->click();
    }

    QString m_press;
    QTimer m_timer;
};

}  // namespace testsupport
