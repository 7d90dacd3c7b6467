/*
 * Puts a script's questions to the user as modal Qt windows and carries the answers back.
 * InstallScriptInteraction registers AskOnMainThread, which gets the request onto the main thread
 * and passes it to Ask; Ask picks the function for the request's kind. That function builds a
 * window from the request, runs it until it closes and fills an InteractionAnswer. Questions with
 * buttons report a cancel as the cancel button's number, while the choose commands set the
 * `cancelled` flag.
 */
#include "Application/ScriptInteraction.h"

#include "AppKit/FilePanel.h"
#include "components/AppleScript/additions/StandardAdditions.h"
#include "services/OSALock.h"

#include "Foundation/MainThread.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using StandardAdditions::InteractionAnswer;
using StandardAdditions::InteractionRequest;
using Kind = InteractionRequest::Kind;
using Icon = InteractionRequest::Icon;

QString Text(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// The question goes over the window the user works in.
QWidget* QuestionParent()
{
    // Null when no window of the program is active; the question then comes up without a parent.
    return QApplication::activeWindow();
}

// Wide enough for a line of text and a few buttons side by side.
constexpr int kQuestionWidth = 360;

QString QuestionTitle(const InteractionRequest& request)
{
    return request.title.empty() ? QApplication::applicationDisplayName() : Text(request.title);
}

// A null pixmap means no picture, and AskWithButtons then leaves the icon label out altogether.
QPixmap IconPicture(const InteractionRequest& request)
{
    const auto standard = [](QStyle::StandardPixmap which) {
        return QApplication::style()->standardIcon(which).pixmap(48, 48);
    };
    switch (request.icon) {
    case Icon::Stop:
    case Icon::Critical:
        return standard(QStyle::SP_MessageBoxCritical);
    case Icon::Note:
    case Icon::Informational:
        return standard(QStyle::SP_MessageBoxInformation);
    case Icon::Caution:
    case Icon::Warning:
        return standard(QStyle::SP_MessageBoxWarning);
    case Icon::File: {
        const QPixmap picture(QString::fromStdString(request.iconFile));
        // An unreadable file gives a null pixmap and so no icon. Others are fitted into 48 by 48
        // with their proportions kept: a 96 by 48 picture becomes 48 by 24.
        return picture.isNull() ? QPixmap() : picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    case Icon::None:
        break;
    }
    return {};
}

// The script's words, shown as written: text that looks like markup is not taken for it.
QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Ends the dialog as given up once the request's time has passed.
void GiveUpAfter(const InteractionRequest& request, QDialog& dialog, InteractionAnswer& answer)
{
    if (request.givingUpAfter <= 0)
        return;
    // The timer takes milliseconds as an int, so the time is capped below the int limit: 3,000,000
    // seconds would be 3.0e9 and becomes 2.0e9, about 23 days. With the dialog as context object,
    // the timer does nothing once the dialog is gone, so the two references are not used after
    // their lifetime.
    QTimer::singleShot(int(std::min(request.givingUpAfter * 1000.0, 2.0e9)), &dialog, [&dialog, &answer] {
        // Giving up and pressing Escape both end the dialog as Rejected; this flag is how
        // AskWithButtons tells them apart.
        answer.gaveUp = true;
        dialog.done(QDialog::Rejected);
    });
}

// display dialog and display alert: the text, an answer field when asked for, and the
// request's buttons in their order. Escape or closing the window is the cancel button.
InteractionAnswer AskWithButtons(const InteractionRequest& request)
{
    InteractionAnswer answer;
    // The dialog lives on the stack and owns its widgets, so whatever the answer needs from them
    // has to be read before this function returns.
    QDialog dialog(QuestionParent());
    dialog.setWindowTitle(QuestionTitle(request));
    dialog.setMinimumWidth(kQuestionWidth);
    auto* rows = new QVBoxLayout(&dialog);
    auto* body = new QHBoxLayout;
    rows->addLayout(body);
    const QPixmap picture = IconPicture(request);
    if (!picture.isNull()) {
        auto* icon = new QLabel(&dialog);
        icon->setPixmap(picture);
        icon->setAlignment(Qt::AlignTop);
        body->addWidget(icon);
    }
    auto* texts = new QVBoxLayout;
    body->addLayout(texts, 1);
    QLabel* headline = WrappedLabel(Text(request.text), &dialog);
    texts->addWidget(headline);
    // An alert has two texts, a bold headline and an optional message below it; for a plain dialog
    // `message` is not shown.
    if (request.kind == Kind::Alert) {
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
        if (!request.message.empty())
            texts->addWidget(WrappedLabel(Text(request.message), &dialog));
    }
    QLineEdit* field = nullptr;
    if (request.hasAnswerField) {
        field = new QLineEdit(Text(request.defaultAnswer), &dialog);
        field->setAccessibleName(Text(request.text));
        if (request.hiddenAnswer)
            field->setEchoMode(QLineEdit::Password);
        field->selectAll();
        texts->addWidget(field);
    }
    texts->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    rows->addLayout(buttons);
    // Buttons are numbered from 1 in the answer and in the request's defaultButton and
    // cancelButton, so index 0 is button 1.
    for (std::size_t index = 0; index < request.buttons.size(); ++index) {
        const int number = int(index + 1);
        auto* button = new QPushButton(Text(request.buttons[index]), &dialog);
        // QDialog would otherwise let an auto-default button take Return when it has the focus, in
        // place of the button the request names. If defaultButton matches no number, no button
        // becomes the default.
        button->setAutoDefault(false);
        button->setDefault(number == request.defaultButton);
        // `number` is captured by value because it ends with each turn of the loop; the dialog and
        // the answer outlive exec() and can be held by reference.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, number] {
            answer.button = number;
            dialog.done(QDialog::Accepted);
        });
        buttons->addWidget(button);
    }
    GiveUpAfter(request, dialog, answer);
    if (field)
        field->setFocus();
    // Reached by Escape or the close box. After a timeout the button number stays as it was
    // initialised, so the script does not take giving up for a cancel.
    if (dialog.exec() != QDialog::Accepted && !answer.gaveUp)
        answer.button = request.cancelButton;
    // Read however the dialog ended, so what was typed before a timeout or a cancel is returned
    // too.
    if (field)
        answer.text = field->text().toStdU16String();
    return answer;
}

// choose from list and choose application: the items in a list, the request's buttons (cancel
// and OK) below it.
InteractionAnswer AskForItems(const InteractionRequest& request)
{
    InteractionAnswer answer;
    QDialog dialog(QuestionParent());
    dialog.setWindowTitle(QuestionTitle(request));
    dialog.setMinimumWidth(kQuestionWidth);
    auto* rows = new QVBoxLayout(&dialog);
    const QString prompt = request.text.empty() ? QObject::tr("Choose an application:") : Text(request.text);
    rows->addWidget(WrappedLabel(prompt, &dialog));
    auto* list = new QListWidget(&dialog);
    list->setAccessibleName(prompt);
    list->setSelectionMode(request.multipleSelections ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    for (const std::u16string& item : request.items) {
        auto* row = new QListWidgetItem(Text(item), list);
        // In a single-selection list only the first matching row is selected, in the order of the
        // items and not of the defaults: items A, B, C with defaults C, B select B. With multiple
        // selections every row equal to a default is selected, duplicates included.
        for (const std::u16string& chosen : request.defaultItems)
            if (chosen == item && (request.multipleSelections || list->selectedItems().isEmpty()))
                row->setSelected(true);
    }
    // Makes the keyboard start from the first selected row. NoUpdate is needed because setting the
    // current item normally changes the selection too, which would drop the other default rows.
    if (!list->selectedItems().isEmpty())
        list->setCurrentItem(list->selectedItems().constFirst(), QItemSelectionModel::NoUpdate);
    rows->addWidget(list, 1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The request's order is cancel first, then OK. With any other number of buttons the standard
    // labels stay.
    if (request.buttons.size() == 2) {
        box->button(QDialogButtonBox::Cancel)->setText(Text(request.buttons[0]));
        box->button(QDialogButtonBox::Ok)->setText(Text(request.buttons[1]));
    }
    rows->addWidget(box);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    const auto updateOK = [&] { ok->setEnabled(request.emptySelection || !list->selectedItems().isEmpty()); };
    // Called once by hand, since the default rows were selected before the signal below was
    // connected.
    updateOK();
    QObject::connect(list, &QListWidget::itemSelectionChanged, &dialog, updateOK);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&dialog] { dialog.accept(); });
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted) {
        answer.cancelled = true;
        return answer;
    }
    // Answers row numbers from 1 in list order, whatever order they were clicked in: the first and
    // third rows give 1, 3. The result can be empty without being a cancel when emptySelection is
    // set.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            answer.chosen.push_back(row + 1);
    return answer;
}

// choose file, choose folder and choose file name: the program's own file panel.
InteractionAnswer AskForFiles(const InteractionRequest& request)
{
    InteractionAnswer answer;
    AppKit::FilePanel panel(QuestionParent(), request.text.empty() ? QuestionTitle(request) : Text(request.text));
    switch (request.kind) {
    case Kind::ChooseFolder:
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        break;
    case Kind::ChooseFileName:
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        if (!request.defaultName.empty())
            panel.selectFile(Text(request.defaultName));
        break;
    // Ask sends only three kinds here, so this is the choice of existing files.
    default: {
        panel.setFileMode(request.multipleSelections ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // Name extensions narrow the panel; a type identifier (it has dots) leaves every file shown.
        QStringList patterns;
        // One type that is empty or has a dot turns the filter off for all of them, since a
        // pattern made from it would hide files that the script accepts. "txt" and "rtf" give
        // "*.txt *.rtf"; "txt" and "public.text" give no filter.
        bool onlyExtensions = !request.fileTypes.empty();
        for (const std::u16string& type : request.fileTypes) {
            const QString each = Text(type);
            onlyExtensions = onlyExtensions && !each.isEmpty() && !each.contains(QLatin1Char('.'));
            patterns << QStringLiteral("*.") + each;
        }
        if (onlyExtensions)
            panel.setNameFilter(patterns.join(QLatin1Char(' ')));
        break;
    }
    }
    if (!request.defaultLocation.empty())
        panel.setDirectory(QString::fromStdString(request.defaultLocation));
    // Added to the panel's present filter, so the kinds of entries it already shows stay.
    if (request.invisibles)
        panel.setFilter(panel.filter() | QDir::Hidden);
    if (panel.exec() != QDialog::Accepted) {
        answer.cancelled = true;
        return answer;
    }
    for (const QString& path : panel.chosenFiles())
        answer.files.push_back(path.toStdString());
    // A panel that was accepted but yields no file counts as a cancel, so an answer that is not
    // cancelled has at least one path.
    answer.cancelled = answer.files.empty();
    return answer;
}

InteractionAnswer AskForURL(const InteractionRequest& request)
{
    InteractionAnswer answer;
    bool accepted = false;
    const QString url = QInputDialog::getText(QuestionParent(), QuestionTitle(request), QObject::tr("Server address:"),
                                              QLineEdit::Normal, QString(), &accepted);
    // The text is empty after a cancel as well as after an empty entry, so only `accepted` tells
    // the two apart.
    answer.cancelled = !accepted;
    answer.text = url.toStdU16String();
    return answer;
}

InteractionAnswer AskForColor(const InteractionRequest& request)
{
    InteractionAnswer answer;
    // The channels are 16 bits wide, 0 to 65535. Going through the 64-bit colour form both ways
    // avoids rounding them to 8 bits here; alpha is not part of the answer.
    const auto& [red, green, blue] = request.defaultColor;
    const QColor chosen = QColorDialog::getColor(QColor::fromRgba64(red, green, blue), QuestionParent(),
                                                 request.text.empty() ? QuestionTitle(request) : Text(request.text));
    // An invalid colour is how the Qt dialog reports a cancel.
    if (!chosen.isValid()) {
        answer.cancelled = true;
        return answer;
    }
    const QRgba64 rgb = chosen.rgba64();
    answer.color = {rgb.red(), rgb.green(), rgb.blue()};
    return answer;
}

InteractionAnswer Ask(const InteractionRequest& request)
{
    switch (request.kind) {
    case Kind::Dialog:
    case Kind::Alert:
        return AskWithButtons(request);
    case Kind::ChooseFromList:
    case Kind::ChooseApplication:
        return AskForItems(request);
    case Kind::ChooseFile:
    case Kind::ChooseFolder:
    case Kind::ChooseFileName:
        return AskForFiles(request);
    case Kind::ChooseURL:
        return AskForURL(request);
    case Kind::ChooseColor:
        return AskForColor(request);
    }
    // A kind that matches no case is answered as cancelled, so the script does not take it for a
    // choice.
    InteractionAnswer cancelled;
    cancelled.cancelled = true;
    return cancelled;
}

// A script asks from its own thread: the question is put on the main thread, and the script's
// hold on the scripting lock is handed over while it waits, as for any wait on the user.
InteractionAnswer AskOnMainThread(const InteractionRequest& request)
{
    // On the main thread the question can run at once, with no other thread to hand it to.
    if (!QCoreApplication::instance() || Foundation::IsMainThread())
        return Ask(request);
    // Starts as cancelled so that the script sees a cancel if the block does not run; when it
    // does, Ask's answer replaces the whole value, flag included. The block holds `request` and
    // `answer` by reference and must be done with them before this function returns.
    InteractionAnswer answer;
    answer.cancelled = true;
    Foundation::PerformOnMainThreadHandingOver<SOSALockHandOver>([&] { answer = Ask(request); });
    return answer;
}

}  // namespace

void InstallScriptInteraction()
{
    // The handler is AskOnMainThread and not Ask, because requests can arrive on a script's own
    // thread, where Qt widgets must not be used.
    StandardAdditions::SetInteractionHandler(AskOnMainThread);
}
