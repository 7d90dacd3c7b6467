#pragma once
// The buttons at the foot of a script document's sheets: Help, Cancel and OK, OK the default,
// each calling its action when clicked.

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

#include <functional>

inline void AddHelpCancelOKButtons(QWidget* sheet, QBoxLayout* layout, const std::function<void()>& ok,
                                   const std::function<void()>& cancel, const std::function<void()>& help)
{
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* helpButton = buttons->addButton(QDialogButtonBox::Help);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* okButton = buttons->addButton(QDialogButtonBox::Ok);
    okButton->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(okButton, &QPushButton::clicked, sheet, ok);
    QObject::connect(cancelButton, &QPushButton::clicked, sheet, cancel);
    QObject::connect(helpButton, &QPushButton::clicked, sheet, help);
}
