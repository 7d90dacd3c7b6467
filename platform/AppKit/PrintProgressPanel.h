#pragma once
// The panel a long print job shows while its pages go out: which page of how many, a bar that
// fills as they go, and Cancel (Escape too). It is modal to the whole program while it shows,
// so no window takes input that could change the document or start another job; events from
// other processes are still answered while the job runs.
#include <QDialog>

class QLabel;
class QProgressBar;

namespace AppKit {

class PrintProgressPanel : public QDialog {
    Q_OBJECT
public:
    PrintProgressPanel(const QString& jobTitle, int pageCount, QWidget* parent = nullptr);

    // Shows that `printed` pages of the job have gone out.
    void setPrinted(int printed);
    // Whether the user asked to stop the job.
    bool cancelled() const { return m_cancelled; }

    void reject() override;

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_pageCount = 0;
    bool m_cancelled = false;
};

}  // namespace AppKit
