/*
 * Builds the form of format, line-ending and option controls shown under a save or export dialog,
 * and keeps the dialog's file name in step with a chosen extension. The mode given to the
 * constructor decides which controls exist; those left out stay null, and the other methods test
 * for that. Each format item carries its kind as item data, which is what gets read back and
 * looked up. A change to a control only emits `changed`: enabling and file name follow when
 * `updateEnabling` and `setRequiredExtension` are called.
 */
#include "ScriptDocument/SavePanelAccessory.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>

namespace {

// The extensions a name field may end in because of an earlier kind choice.
bool IsKindExtension(const QString& suffix)
{
    // Entries are lower case because the suffix is lowered before the lookup, so "SCPT" matches
    // too. An empty suffix matches nothing, which leaves a name without a dot whole.
    static const QStringList kExtensions{QStringLiteral("applescript"), QStringLiteral("txt"), QStringLiteral("scpt"),
                                         QStringLiteral("scptd"), QStringLiteral("app")};
    return kExtensions.contains(suffix.toLower());
}

}  // namespace

SavePanelAccessory::Enabling SavePanelAccessory::enablingForKind(int kind)
{
    // The values are positional, in the field order of `Enabling`: line endings, startup screen,
    // stay open, 32-bit, run-only bundled scripts. Reordering those fields would silently change
    // every row.
    switch (kind) {
    case kScriptTypeText:
        return {true, false, false, false, false};
    case kScriptTypeBundle:
        return {false, false, false, false, true};
    case kScriptTypeApplet:
        return {false, true, true, false, false};
    case kScriptTypeBundleApplet:
        return {false, true, true, true, true};
    default:
        return {};
    }
}

SavePanelAccessory::SavePanelAccessory(Mode mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("SavePanelAccessory"));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("format"));
    const int first = mode == Mode::Save ? kScriptTypeText : kScriptTypeDataFork;
    // Offers every integer from `first` up to the bundle applet kind, so the kind constants must
    // stay consecutive.
    for (int kind = first; kind <= kScriptTypeBundleApplet; ++kind)
        m_format->addItem(ScriptDocumentBase::nameForScriptType(kind), kind);
    layout->addRow(tr("File Format:"), m_format);
    // Connected after the items are added: the first item added becomes current, and would
    // otherwise emit `changed` during construction.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { emit changed(m_format); });
    if (mode == Mode::Save) {
        m_lineEndings = new QComboBox(this);
        m_lineEndings->setObjectName(QStringLiteral("lineEndings"));
        m_lineEndings->addItem(tr("Mac (CR)"), 1);
        m_lineEndings->addItem(tr("Unix (LF)"), 2);
        m_lineEndings->addItem(tr("Windows (CRLF)"), 3);
        m_lineEndings->addItem(tr("Preserve Line Endings"), 4);
        layout->addRow(tr("Line Endings:"), m_lineEndings);
        connect(m_lineEndings, &QComboBox::currentIndexChanged, this, [this] { emit changed(m_lineEndings); });
    }
    const auto box = [&](QCheckBox*& member, const QString& title, const char* name) {
        member = new QCheckBox(title, this);
        member->setObjectName(QLatin1String(name));
        layout->addRow(QString(), member);
        QCheckBox* control = member;
        connect(control, &QCheckBox::toggled, this, [this, control] { emit changed(control); });
    };
    box(m_showStartup, tr("Show startup screen"), "showStartup");
    box(m_stayOpen, tr("Stay open after run handler"), "stayOpen");
    box(m_only32Bit, tr("Run in 32-bit mode"), "only32Bit");
    if (mode == Mode::ExportRunOnly) {
        box(m_bundledScriptsRunOnly, tr("Make bundled scripts run-only"), "bundledScriptsRunOnly");
        box(m_hideExtension, tr("Hide extension"), "hideExtension");
    }
}

bool SavePanelAccessory::hideExtensionChosen(const QFileDialog* panel)
{
    const auto* accessory = panel ? panel->findChild<SavePanelAccessory*>() : nullptr;
    return accessory && accessory->m_hideExtension && accessory->m_hideExtension->isChecked();
}

int SavePanelAccessory::selectedKind() const
{
    return m_format->currentData().toInt();
}

void SavePanelAccessory::selectKind(int kind)
{
    // A kind that differs from the current one emits `changed` just as a user's choice does;
    // selecting the current kind again emits nothing.
    const int index = m_format->findData(kind);
    if (index >= 0)
        m_format->setCurrentIndex(index);
}

int SavePanelAccessory::selectedLineEndings() const
{
    // Without the pop-up the answer is 4, the tag of "Preserve Line Endings".
    return m_lineEndings ? m_lineEndings->currentData().toInt() : 4;
}

void SavePanelAccessory::selectLineEndings(int lineEndings)
{
    if (!m_lineEndings)
        return;
    const int index = m_lineEndings->findData(lineEndings);
    if (index >= 0)
        m_lineEndings->setCurrentIndex(index);
}

// Disabling a box leaves its check mark, so it can still read as checked for a kind that does not
// enable it. The hide-extension box is not touched here.
void SavePanelAccessory::updateEnabling()
{
    const Enabling enabling = enablingForKind(selectedKind());
    if (m_lineEndings)
        m_lineEndings->setEnabled(enabling.lineEndings);
    m_showStartup->setEnabled(enabling.showStartup);
    m_stayOpen->setEnabled(enabling.stayOpen);
    m_only32Bit->setEnabled(enabling.only32Bit);
    if (m_bundledScriptsRunOnly)
        m_bundledScriptsRunOnly->setEnabled(enabling.bundledScriptsRunOnly);
}

void SavePanelAccessory::attach(QFileDialog* panel, SavePanelAccessory* accessory)
{
    // Must come before `layout()` is used: a native dialog has no Qt layout to add the accessory
    // to.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    // `rowCount()` is the index just past the last row, so the accessory lands below the existing
    // controls across all columns. Adding it also makes it a child of the panel, where
    // `hideExtensionChosen` finds it.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel->layout())
        panel->layout()->addWidget(accessory);
}

void SavePanelAccessory::setRequiredExtension(QFileDialog* panel, const QString& extension)
{
    panel->setDefaultSuffix(extension);
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return;
    QString name = field->text();
    // An empty name stays empty instead of becoming a bare ".scpt"; the default suffix set above
    // covers a name typed later.
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    // With "scpt" required, "Report.txt" loses four characters, the dot included, and becomes
    // "Report.scpt", while "notes.v2" keeps its ending and becomes "notes.v2.scpt".
    if (IsKindExtension(info.suffix()))
        name.chop(info.suffix().size() + 1);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    // The panel saves to the item selected in its list before the name in the field: the file
    // the panel opened on stays selected when the field changes without the field's focus, and
    // a Save would then go to that file under its old name. Only the name shown is the choice
    // (the field selects the item of that name again when there is one).
    if (auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
        list->selectionModel()->clearSelection();
    field->setText(name);
}

#include "moc_SavePanelAccessory.cpp"
