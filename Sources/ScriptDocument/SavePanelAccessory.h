#pragma once
// The controls a script document adds under its save and export panels: the file kind, the
// line endings (save panel only), the applet options and, for exports, whether the scripts
// inside a bundle are made run-only too. Which controls are enabled follows the kind chosen.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;

class SavePanelAccessory : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Save, ExportRunOnly };

    // Which controls a kind enables.
    struct Enabling {
        bool lineEndings = false;
        bool showStartup = false;
        bool stayOpen = false;
        bool only32Bit = false;
        bool bundledScriptsRunOnly = false;
        friend bool operator==(const Enabling&, const Enabling&) = default;
    };
    static Enabling enablingForKind(int kind);

    explicit SavePanelAccessory(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    QComboBox* format() const { return m_format; }
    // Null in the export panel.
    QComboBox* lineEndings() const { return m_lineEndings; }
    QCheckBox* showStartup() const { return m_showStartup; }
    QCheckBox* stayOpen() const { return m_stayOpen; }
    QCheckBox* only32Bit() const { return m_only32Bit; }
    // Null in the save panel.
    QCheckBox* bundledScriptsRunOnly() const { return m_bundledScriptsRunOnly; }
    // Whether the exported file's name shows without its extension; null in the save panel.
    QCheckBox* hideExtension() const { return m_hideExtension; }
    // The hide-extension choice of the accessory under `panel` (false without one).
    static bool hideExtensionChosen(const QFileDialog* panel);

    // The kind chosen (the selected item's tag); selecting a kind the pop-up does not offer
    // selects nothing new.
    int selectedKind() const;
    void selectKind(int kind);
    int selectedLineEndings() const;
    void selectLineEndings(int lineEndings);

    // Enables the controls as the chosen kind says.
    void updateEnabling();

    // Places the accessory under a (non-native) file dialog's controls.
    static void attach(QFileDialog* panel, SavePanelAccessory* accessory);
    // Makes `extension` the panel's file extension: the default suffix and the extension of
    // the name typed so far (a kind's extension is replaced, any other name gains it).
    static void setRequiredExtension(QFileDialog* panel, const QString& extension);

signals:
    // The kind or line-endings pop-up, or one of the check boxes, changed; `control` is it.
    void changed(QObject* control);

private:
    Mode m_mode;
    QComboBox* m_format = nullptr;
    QComboBox* m_lineEndings = nullptr;
    QCheckBox* m_showStartup = nullptr;
    QCheckBox* m_stayOpen = nullptr;
    QCheckBox* m_only32Bit = nullptr;
    QCheckBox* m_bundledScriptsRunOnly = nullptr;
    QCheckBox* m_hideExtension = nullptr;
};
